#pragma once

#include "core/options.h"
#include "core/ring.h"
#include "speech/stretch/transform_output_length.h"
#include "speech/transform/transform.h"
#include "speech/transform/transform_options.h"
#include "speech/transform/transform_params.h"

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

// run_transform's three steps, for C++ callers that look inside a call (the
// counts a transform object keeps) or change it between the steps.
// A call's settings, read from its options and curves before any object
// exists: the parameter record, the object's options and the output's sizes.
struct TransformCall {
    TransformParams record;
    TransformOptions options;
    OutputLength length;
    int32_t out_capacity = 0;  // samples the output ring holds while the call streams
    explicit TransformCall(float fs) : record(fs) {}
};

// Reads and checks everything run_transform refuses before the transform
// object exists, in the same order, into call (whose record holds fs). Throws as run_transform does.
void read_transform_call(TransformCall& call, const FloatRing& in, const CurveMap& curves, const OptionMap& options);

// Sets transform up from call.record (which the set-up completes), applies
// call.options and, with "es_order_cst_f0", fixes the envelope's F0 from an
// F0 pass over in.
void build_transform(TransformCall& call, const FloatRing& in, Transform& transform);

// Streams in (and the zero padding) through transform into out, resized,
// trimmed to the output length and soft-clipped; *score (unless null) = the
// share of frames whose lag estimation succeeded, or -1.0.
void stream_transform(const TransformCall& call, const FloatRing& in, Transform& transform, FloatRing& out,
                      float* score);
