#pragma once

#include "core/options.h"
#include "core/ring.h"

// Overlap-add analysis and resynthesis with the default (windowing) hook.
// Input: in (unchanged), options "first_frame_at_t0", "winlen", "timestep", fs in Hz.
// Output: out is resized to in.count and holds the resynthesised samples.
// Throws std::invalid_argument for a bad sample rate or window/hop lengths,
// and the "stoi" parse errors for option texts that are not numbers.
void run_ola(const FloatRing& in, FloatRing& out, const OptionMap& options, float fs);
