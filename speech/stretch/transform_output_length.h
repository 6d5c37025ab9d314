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
    const char* derived_from = nullptr;  // "tsf" or "tsfs": the setting the figures above come from; null without
    bool curve_past_input = false;       // the tsfs curve's last time lies past the input's end
    bool backlog_from_option = false;    // "ts_bdi" exceeds the stretch's own backlog and sets the backlog
};

// Input: n input samples at fs Hz (finite, > 0); the curves ("tsfs_ts" and
// "tsfs_vs" are read); the options "ts_bdi" and "ts_bdm" (read after each
// stretch setting that is present) and "tsf".
// Output: L, P, M and the two record fields. Without a tsfs curve and "tsf"
// the result is L = M = n, P = 0 and no option is read. P is L - n when L
// exceeds n, else 0. With both, L is the curve's length divided by the rate
// of "tsf", and the backlog (its fastest rate), the default queue room (its
// slowest rate: the output duration plus the backlog when below 1, else 1 s)
// and P come from the rates that the frames follow, the curve's multiplied
// by that of "tsf".
// Throws the "stof" parse errors in reading order, and std::invalid_argument
// naming the curve or option when the tsfs curve has no times or a values
// count other than its times count, a tsfs time ("tsfs_ts"), a tsfs value or
// "tsf" is not finite, the length or capacity leaves the 32-bit range, the
// curve leaves no output (its map sends the input's end to or before output
// time 0), or "tsf" shortens a non-empty input to less than one sample.
OutputLength transform_output_length(int32_t n, float fs, const OptionMap& options, const CurveMap& curves);
