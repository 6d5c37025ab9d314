/*
 * Turns option texts into a TransformOptions record, then copies the present values into a
 * Transform. read_transform_options parses each key and checks its range and finiteness, so a bad
 * value throws before any work starts. apply_transform_options must run after the set-up, because
 * it reads psf_limit, fs, hop and ts_bdt_cap from the object. Empty fields leave the object's own
 * values. clipper_knee and es_order_cst_f0 are parsed here but not written into the object.
 */
#include "speech/transform/transform_options.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "speech/pitch/pitch_analyser.h"
#include "speech/spectral/envelope_estimator.h"
#include "speech/transform/soft_clip.h"
#include "speech/transform/transform.h"

namespace {

// An absent key leaves target empty. The element type picks the parser, so bool, int32_t and any
// other type (float here) each read their own text form.
template <typename T>
void read_present(const OptionMap& options, const char* key, std::optional<T>& target) {
    const auto it = options.find(key);
    if (it == options.end()) return;
    if constexpr (std::is_same_v<T, bool>) target = parse_bool_option(it->second);
    else if constexpr (std::is_same_v<T, int32_t>) target = parse_int_option(it->second);
    else target = parse_float_option(it->second);
}

// Largest "ts_ffb": 2^22 frames per hop.
constexpr float kMaxRefill = 4194304.0f;
// Largest "phase_rand_std", in half-turns.
constexpr float kMaxPhaseStd = 1e36f;

// An empty value passes; only a present NaN or infinity throws.
void require_finite(const std::optional<float>& value, const char* text) {
    if (value && !std::isfinite(*value)) throw std::invalid_argument(text);
}

// ts_bdt in frames, (int)((v * fs) / hop) in single precision, at most cap.
int32_t ts_bdt_frames(float seconds, float fs, int32_t hop, int32_t cap) {
    // Example: 0.5 s at fs 16000 with hop 256 gives 8000 / 256 = 31.25, returned as 31. The double
    // comparisons keep the cast in the int32 range: a quotient at or above cap returns cap, and
    // one at or below -2^31 returns INT32_MIN.
    const float q = (seconds * fs) / static_cast<float>(hop);
    if (static_cast<double>(q) >= cap) return cap;
    if (static_cast<double>(q) <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(q);
}

}  // namespace

TransformOptions read_transform_options(const OptionMap& options) {
    TransformOptions p;
    read_present(options, "verbose", p.verbose);
    // The path is kept as raw text, with no parsing or check.
    if (const auto it = options.find("train_voicing_extract_filepath"); it != options.end())
        p.train_voicing_extract_filepath = it->second;
    read_present(options, "esf", p.esf);
    require_finite(p.esf, "esf: the envelope scale factor must be a finite number.");
    // With a scale of 0 or below every bin would take the envelope's value at 0 Hz.
    if (p.esf && !(*p.esf > 0.0f)) throw std::invalid_argument("esf: the envelope scale factor must be above 0.");
    read_present(options, "esp", p.esp);
    read_present(options, "es_it_max", p.es_it_max);
    if (p.es_it_max && *p.es_it_max < 1)
        throw std::invalid_argument("es_it_max: the envelope needs at least 1 iteration.");
    read_present(options, "psf", p.psf);
    if (p.psf && !(*p.psf > 0.0f && std::isfinite(*p.psf)))
        throw std::invalid_argument("psf: the pitch scale factor must be a finite number above 0.");
    read_present(options, "ps_lowpass_slope", p.ps_lowpass_slope);
    require_finite(p.ps_lowpass_slope, "ps_lowpass_slope: the slope must be a finite number of dB per Hz.");
    read_present(options, "set_f0", p.set_f0);
    require_finite(p.set_f0, "set_f0: the target F0 must be a finite number.");
    read_present(options, "tsf", p.tsf);
    require_finite(p.tsf, "tsf: the time-stretch value must be a finite number.");
    read_present(options, "ts_bdt", p.ts_bdt);
    require_finite(p.ts_bdt, "ts_bdt: the backlog target must be a finite number of seconds.");
    read_present(options, "ts_ffb", p.ts_ffb);
    // The refill queues up to ts_ffb frames per hop; the backlog and the room
    // are at most 2^22 frames each, so a larger refill could do no more.
    if (p.ts_ffb && !(std::isfinite(*p.ts_ffb) && *p.ts_ffb <= kMaxRefill))
        throw std::invalid_argument("ts_ffb: the refill must be a finite number of at most 2^22 (4194304) frames "
                                    "per hop.");
    // The literal text None leaves the knee at -1 (off). Any other text must parse to a finite
    // value below kSoftClipCeiling, so a parsed negative knee also passes.
    if (const auto it = options.find("clipper_knee"); it != options.end() && it->second != "None") {
        p.clipper_knee = parse_float_option(it->second);
        if (!(std::isfinite(p.clipper_knee) && p.clipper_knee < kSoftClipCeiling))
            throw std::invalid_argument("clipper_knee: the knee must be a finite number below 127/128.");
    }
    read_present(options, "eq", p.eq);
    read_present(options, "phase_rand_transition_low", p.phase_rand_transition_low);
    require_finite(p.phase_rand_transition_low,
                   "phase_rand_transition_low: the frequency must be a finite number of Hz.");
    read_present(options, "phase_rand_transition_high", p.phase_rand_transition_high);
    require_finite(p.phase_rand_transition_high,
                   "phase_rand_transition_high: the frequency must be a finite number of Hz.");
    read_present(options, "phase_rand_std", p.phase_rand_std);
    // Beyond about 1e37 half-turns the random angles overflow to infinity and
    // the output to NaN; far below that the phases are already uniform.
    if (p.phase_rand_std && !(std::isfinite(*p.phase_rand_std) && *p.phase_rand_std <= kMaxPhaseStd))
        throw std::invalid_argument("phase_rand_std: the standard deviation must be a finite number of at most 1e36 "
                                    "half-turns.");
    // Read directly rather than through read_present, so an absent key leaves false rather than an
    // empty optional.
    if (const auto it = options.find("es_order_cst_f0"); it != options.end())
        p.es_order_cst_f0 = parse_bool_option(it->second);
    return p;
}

void apply_transform_options(const TransformOptions& p, Transform& t) {
    if (p.verbose) t.verbose = *p.verbose;
    // The extract path and es_it_max are dropped without error when the pitch analyser or envelope
    // estimator is null.
    if (p.train_voicing_extract_filepath && t.pitch_analyser != nullptr)
        t.pitch_analyser->extract_filepath = *p.train_voicing_extract_filepath;
    if (p.esf) t.esf = *p.esf;
    if (p.esp) t.esp = *p.esp;
    if (p.es_it_max && t.envelope_estimator != nullptr) t.envelope_estimator->iterations = *p.es_it_max;
    // psf is already known finite and above 0; here it is capped at the object's psf_limit, e.g.
    // psf 3 with psf_limit 2 stores 2.
    if (p.psf) t.psf = t.psf_limit < *p.psf ? t.psf_limit : *p.psf;
    if (p.ps_lowpass_slope) t.ps_lowpass_slope = *p.ps_lowpass_slope;
    if (p.set_f0) t.set_f0 = *p.set_f0;
    if (p.tsf) t.tsf = *p.tsf;
    // Needs fs, hop and ts_bdt_cap from the set-up; the stored value is whole frames, not seconds.
    if (p.ts_bdt) t.ts_bdt_frames = ts_bdt_frames(*p.ts_bdt, t.fs, t.hop, t.ts_bdt_cap);
    if (p.ts_ffb) t.ts_ffb = *p.ts_ffb;
    if (p.eq) t.eq = *p.eq;
    if (p.phase_rand_transition_low) t.phase_rand_transition_low = *p.phase_rand_transition_low;
    if (p.phase_rand_transition_high) t.phase_rand_transition_high = *p.phase_rand_transition_high;
    if (p.phase_rand_std) t.phase_rand_std = *p.phase_rand_std;
}
