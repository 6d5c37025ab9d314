// The transform's output level on hostile signals: the output peak stays
// within 12 dB of the input's at every framing the options accept, eq on and
// off, and pitched-up clicks keep their RMS within 12 dB of the input's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hostile_signals.h"
#include "speech/transform/run_transform.h"

namespace {

// 10^(12/20) ≈ 3.98, the largest output-to-input ratio the tests accept, applied to both peak and
// RMS.
const float kTwelveDb = std::pow(10.0f, 12.0f / 20.0f);

struct Signal {
    const char* name;
    // Builds the signal for the sample rate passed in.
    std::function<std::vector<float>(float)> make;
};

// Output of run_transform; a psfs curve from 0.6 to 2 over the signal when asked.
std::vector<float> transform(const std::vector<float>& x, float fs, const OptionMap& options, bool psf_curve = false) {
    FloatRing in, out;
    in.reset(static_cast<int32_t>(x.size()));
    in.write(x.data(), static_cast<int32_t>(x.size()));
    FloatBuffer times, values;
    CurveMap curves;
    if (psf_curve) {
        // The curve runs from time 0 to the signal's length in seconds; for example, 16000 samples
        // at 16 kHz give t = {0, 1}.
        const float t[] = {0.0f, static_cast<float>(x.size()) / fs};
        const float v[] = {0.6f, 2.0f};
        times.reset(2);
        times.append(t, 2);
        values.reset(2);
        values.append(v, 2);
        // The map holds pointers to these local buffers, which stay alive until run_transform
        // returns.
        curves["psfs_ts"] = &times;
        curves["psfs_vs"] = &values;
    }
    run_transform(in, out, nullptr, curves, options, fs);
    std::vector<float> y(static_cast<size_t>(out.count));
    for (int32_t i = 0; i < out.count; ++i) y[static_cast<size_t>(i)] = out.at(i);
    return y;
}

// Inner segment and hop: winlen_inner as a multiple of the default 5 ms hop,
// or (0) the default 20 ms inner segment over a 2.5 ms hop.
struct Framing {
    const char* name;
    double inner_hops;
};

// The hop is fs·0.005 truncated: 44100 gives 220, so 1.1 hops gives winlen_inner lround(242) =
// 242. A count of 0 sets only timestep = 110 and keeps the default inner segment.
OptionMap framing_options(const Framing& f, float fs) {
    const int hop = static_cast<int>(fs * 0.005);
    if (f.inner_hops == 0.0) return {{"timestep", std::to_string(hop / 2)}};
    return {{"timestep", std::to_string(hop)},
            {"winlen_inner", std::to_string(static_cast<int>(std::lround(f.inner_hops * hop)))}};
}

// The six framings are indexed by Range(0, 6) in the instantiation.
const Framing kFramings[] = {
    {"inner = hop", 1.0},        {"inner = 1.1 hops", 1.1}, {"inner = 1.25 hops", 1.25},
    {"inner = 1.5 hops", 1.5},   {"inner = 2 hops", 2.0},   {"20 ms inner, 2.5 ms hop", 0.0},
};

}  // namespace

// The parameters are a framing index and a sample rate.
class FramingPeakBound : public ::testing::TestWithParam<std::tuple<int, float>> {};

TEST_P(FramingPeakBound, OutputPeakWithin12DbOfTheInput) {
    static const Signal signals[] = {
        {"square 82.41 Hz", [](float fs) { return hostile::square(fs, 82.41, 1.0); }},
        {"sawtooth 110 Hz", [](float fs) { return hostile::sawtooth(fs, 110.0, 0.5); }},
        {"sweep", hostile::sweep},
        {"dense tones", hostile::dense_tones},
        {"voice into silence", hostile::voice_into_silence},
    };
    static const std::pair<const char*, OptionMap> settings[] = {
        {"tsf 1.5", {{"tsf", "1.5"}}},
        {"psf 1.5", {{"psf", "1.5"}}},
        {"tsf 1.5 psf 1.5", {{"tsf", "1.5"}, {"psf", "1.5"}}},
        {"set_f0 300", {{"set_f0", "300"}}},
        {"esf 1.3", {{"esf", "1.3"}}},
    };
    const auto [framing_index, fs] = GetParam();
    const Framing& framing = kFramings[framing_index];
    for (const Signal& s : signals) {
        const std::vector<float> x = s.make(fs);
        const float input_peak = hostile::peak(x);
        for (const auto& [setting, options] : settings) {
            for (bool eq : {true, false}) {
                OptionMap o = framing_options(framing, fs);
                // insert keeps keys already present, but the framing keys and the setting keys
                // never coincide, so both sets of options apply. "eq" is then overwritten through
                // operator[].
                o.insert(options.begin(), options.end());
                o["eq"] = eq ? "true" : "false";
                const float ratio = hostile::peak(transform(x, fs, o)) / input_peak;
                EXPECT_LE(ratio, kTwelveDb) << framing.name << ", " << s.name << ", " << setting << ", eq " << eq
                                            << ": output peak " << ratio << " times the input's";
            }
        }
    }
}

// 6 framings × 2 rates give 12 instances, each covering 5 signals × 5 settings × 2 eq values.
INSTANTIATE_TEST_SUITE_P(Framings, FramingPeakBound,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Values(16000.0f, 44100.0f)));

// Single-sample clicks pitched up with band equalisation: the equalisation
// used to restore each click's energy into every segment around it.
class ClickEnergy : public ::testing::TestWithParam<float> {};

// Bounds both the RMS ratio, computed in double, and the peak ratio for each click signal and
// setting.
TEST_P(ClickEnergy, OutputRmsWithin12DbOfTheInput) {
    static const Signal signals[] = {
        {"clicks 2 Hz", [](float fs) { return hostile::impulse_train(fs, 2.0); }},
        {"clicks 7 Hz", [](float fs) { return hostile::impulse_train(fs, 7.0); }},
        {"clicks 20 Hz", [](float fs) { return hostile::impulse_train(fs, 20.0); }},
        {"lone click", hostile::lone_click},
    };
    struct Setting { const char* name; OptionMap options; bool psf_curve; };
    static const Setting settings[] = {
        {"psf 1.5", {{"psf", "1.5"}}, false},
        {"tsf 1.5 psf 1.5", {{"tsf", "1.5"}, {"psf", "1.5"}}, false},
        {"psf 2", {{"psf", "2"}}, false},
        {"psfs 0.6 to 2", {}, true},
        {"psf 1.4 phase_rand_std 1", {{"psf", "1.4"}, {"phase_rand_std", "1"}}, false},
    };
    const float fs = GetParam();
    for (const Signal& s : signals) {
        const std::vector<float> x = s.make(fs);
        for (const Setting& setting : settings) {
            // Only the "psfs 0.6 to 2" setting attaches the curve; the others pass no curves.
            const std::vector<float> y = transform(x, fs, setting.options, setting.psf_curve);
            const double ratio = hostile::rms(y) / hostile::rms(x);
            EXPECT_LE(ratio, kTwelveDb) << s.name << ", " << setting.name << ": output RMS " << ratio
                                        << " times the input's";
            EXPECT_LE(hostile::peak(y), kTwelveDb * hostile::peak(x)) << s.name << ", " << setting.name;
        }
    }
}

// Each rate runs the four click signals under all five settings.
INSTANTIATE_TEST_SUITE_P(Rates, ClickEnergy, ::testing::Values(16000.0f, 44100.0f, 48000.0f));
