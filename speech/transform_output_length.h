// Output length of the transform operation, worked out from its time-stretch
// settings: a stretch curve "tsfs" and/or a constant stretch "tsf".
#pragma once

#include <cstdint>

#include "core/options.h"

struct OutputLength {
    int32_t length = 0;    // L: samples the operation returns
    int32_t padding = 0;   // P: zeros streamed after the input (used only when > 0)
    int32_t capacity = 0;  // M: capacity figure of the output ring
    float ts_bdi = 0.0f;   // record field ts_bdi (s): input backlog before output starts
    float ts_bdm = 1.0f;   // record field ts_bdm (s): queue length beyond that backlog
};

// Input: n input samples at fs Hz (finite, > 0); the curves ("tsfs_ts" and
// "tsfs_vs" are read); the options "ts_bdi" and "ts_bdm" (read after each
// stretch setting that is present) and "tsf".
// Output: L, P, M and the two record fields. Without a tsfs curve and "tsf"
// the result is L = M = n, P = 0 and no option is read. With both, the
// backlog after "tsf" is that of its rate times the curve's fastest rate, the
// rate that the frames follow.
// Throws the "stof" parse errors in reading order, and std::invalid_argument
// naming the curve or option when the tsfs curve has no times or a values
// count other than its times count, a tsfs time ("tsfs_ts"), a tsfs value or
// "tsf" is not finite, or the length or capacity leaves the 32-bit range.
OutputLength transform_output_length(int32_t n, float fs, const OptionMap& options, const CurveMap& curves);
