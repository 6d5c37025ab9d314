#pragma once

#include "core/options.h"
#include "core/ring.h"

// The spectral speech transform of a whole signal.
// Input: in (read in place, left unchanged), the curves "tsfs", "psfs" and
// "set_f0s" (times "_ts" in seconds and values "_vs"), the options (time
// stretch "tsf"/"ts_*", pitch "psf"/"set_f0", envelope "esf"/"esp"/"es_*",
// "eq", phase randomisation, "clipper_knee", framing and F0 range) and fs in Hz.
// Output: out is resized and holds the transformed signal from storage index
// 0 on; its length follows the time-stretch settings (n without them).
// *score (unless score is null) = the share of frames whose lag estimation
// succeeded, or -1.0 when no frame was scored; unchanged on an exception.
// Throws the "stoi"/"stof" parse errors in option order, and
// std::invalid_argument naming the option or curve for values the transform
// cannot work with (a sample rate that is not a finite number above 0, curves
// of mismatched lengths, a psf not above 0, a non-finite esf, tsf or target F0, a
// knee of 127/128 or more, lengths beyond the 32-bit range), and naming
// "samples" for a finite sample of magnitude above 2^32 (speech/level/input_level.h).
void run_transform(const FloatRing& in, FloatRing& out, float* score, const CurveMap& curves,
                   const OptionMap& options, float fs);
