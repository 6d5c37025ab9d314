#pragma once

#include "core/options.h"
#include "core/ring.h"

// Frame-by-frame F0 estimation of a whole signal.
// Input: in (unchanged), curves (not read), options "first_frame_at_t0",
// "winlen", "timestep", "f0_min", "f0_max" (other keys ignored), fs in Hz.
// Output: out is reset to 3 values per frame: time in s, F0 in Hz (0 when
// unvoiced) and voicing in [0, 1], frame after frame. Samples after the last
// full frame give no frame.
// Throws the "stoi"/"stof" parse errors of the options (read in the order
// above), std::invalid_argument for settings check_f0_params refuses, and
// std::length_error when the frames would not fit a ring.
void run_estimation_f0(FloatRing& in, FloatRing& out, CurveMap& curves, const OptionMap& options, float fs);
