// The options of the transform operation that go into the transform object
// after its set-up ("verbose" .. "phase_rand_std") and the F0 pre-pass switch
// "es_order_cst_f0". They are parsed and checked before the object is built,
// so a bad text or value is refused before any work starts; an absent key
// leaves the object's own value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/options.h"

class Transform;

struct TransformOptions {
    std::optional<int32_t> verbose;
    std::optional<std::string> train_voicing_extract_filepath;
    std::optional<float> esf;
    std::optional<bool> esp;
    std::optional<int32_t> es_it_max;
    std::optional<float> psf;
    std::optional<float> ps_lowpass_slope;
    std::optional<float> set_f0;
    std::optional<float> tsf;
    std::optional<float> ts_bdt;
    std::optional<float> ts_ffb;
    float clipper_knee = -1.0f;  // -1: clipper off (key absent or "None")
    std::optional<bool> eq;
    std::optional<float> phase_rand_transition_low;
    std::optional<float> phase_rand_transition_high;
    std::optional<float> phase_rand_std;
    bool es_order_cst_f0 = false;
};

// Input: the option texts. Output: the parsed values, read in the order of
// the fields above (the first malformed text raises its "stoi"/"stof" error).
// Throws std::invalid_argument whose text starts with the option's name for
// any real that is not finite, an "esf" or "psf" not above 0, a "ts_ffb"
// above 2^22, a "phase_rand_std" above 1e36, an "es_it_max" below 1, a
// "clipper_knee" of 127/128 or more. The F0 range is the set-up's to check.
TransformOptions read_transform_options(const OptionMap& options);

// Input: parsed options and a transform after its set-up (psf_limit,
// ts_bdt_cap, fs and hop set). Output: the present options written into the
// object in field order: "psf" limited to psf_limit, "ts_bdt" converted to
// (int)(v * fs / hop) frames and limited to ts_bdt_cap, "es_it_max" into the
// envelope estimator and the extract path into the pitch analyser.
void apply_transform_options(const TransformOptions& parsed, Transform& t);
