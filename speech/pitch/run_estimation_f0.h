#pragma once

#include <cstdint>

#include "core/options.h"
#include "core/ring.h"
#include "speech/pitch/f0_estimator.h"

// The options of the F0 operation ("first_frame_at_t0", "winlen",
// "timestep", "f0_min", "f0_max", read in this order; other keys ignored) in
// an F0Params record for the sample rate fs, checked with check_f0_params
// (an empty F0 range is blamed on a bound the caller gave). Negative winlen
// and timestep are left for the estimator to default.
// Throws the "stoi"/"stof" parse errors and std::invalid_argument.
F0Params read_f0_params(const OptionMap& options, float fs);

// Refuses, before any work, an input of n samples that gives more frames than
// a result ring can hold (3 values each, 2^31 - 1 values in all):
// std::invalid_argument naming timestep, or fs when the hop is defaulted.
void check_f0_frame_count(int64_t n, const F0Params& params);

// Frame-by-frame F0 estimation of a whole signal.
// Input: in (unchanged), curves (not read), options as read_f0_params reads
// them, fs in Hz.
// Output: out is reset to 3 values per frame: time in s, F0 in Hz (0 when
// unvoiced) and voicing in [0, 1], frame after frame. Samples after the last
// full frame give no frame.
// Throws the errors of read_f0_params and check_f0_frame_count.
void run_estimation_f0(FloatRing& in, FloatRing& out, CurveMap& curves, const OptionMap& options, float fs);
