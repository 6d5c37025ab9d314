// Whether a transform call's envelope correction can move the spectral
// envelope down (an envelope scale below 1 in some frame): with `esp` on, a
// pitch ratio below 1 or a target F0 (whose ratio can be anything), or an
// `esf` small enough. Such a call lifts the band above a band-limited voice's
// last harmonic, and the set-up gives it a longer frame.
#pragma once

#include "speech/transform_options.h"
#include "speech/transform_params.h"

// Input: the parsed options and the record with psf_max and the curves read.
// Output: true when some frame can get an envelope scale below 1, as the
// frames compute it: esp ? ratio x esf : esf, the ratio being the psfs curve's
// value (the usable ones, in (0, inf); others leave the pitch), else psf
// limited to psf_max, or any ratio when a target F0 (option or curve value
// above 0) is in force.
bool envelope_may_lower(const TransformOptions& options, const TransformParams& record);
