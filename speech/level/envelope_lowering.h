// Whether a transform call's envelope correction can move the spectral
// envelope down (an envelope scale below 1 in some frame): with `esp` on, a
// pitch ratio below 1 or a target F0 (whose ratio can be anything), or an
// `esf` small enough. Such a frame lifts the band above a band-limited voice's
// last harmonic; it takes its spectrum of a frame with tapered ends, and the
// set-up leaves room for the taper beyond the segments the frame is read at.
#pragma once

#include "speech/transform/transform_options.h"
#include "speech/transform/transform_params.h"

// Input: the parsed options and the record with psf_max and the curves read.
// Output: true when some frame can get an envelope scale below 1, as the
// frames compute it: esp ? ratio x esf : esf, the ratio being the psfs curve's
// value (the usable ones, in (0, inf); others leave the pitch), else psf
// limited to psf_max, or any ratio when a target F0 (option or curve value
// above 0) is in force.
bool envelope_may_lower(const TransformOptions& options, const TransformParams& record);

// Input: as envelope_may_lower. Output: the pitch ratio below which a frame's
// envelope scale is below 1: 0 when no frame's can be, 1 / esf with `esp` on,
// infinity with `esp` off (esf below 1 then lowers every frame).
float lowering_ratio_limit(const TransformOptions& options, const TransformParams& record);
