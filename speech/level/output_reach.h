// OutputReach: how much of each output sample a position of a resynthesised
// inner segment makes up. The overlap-add divides the sum of the windowed
// segments by the sum of their windows, so each output sample is an average
// of the segments that overlap there, position i of a segment weighing
// share(i) = window(i) / window sum. A ceiling c x P on every output sample is
// split into parts among those segments (parts summing to 1); a segment whose
// values keep |x(i)| share(i) <= part(i) c P, that is |x(i)| reach(i) <= c P
// with reach = share / part, then keeps every output sample within c P,
// whatever the framing.
//
// Parts are equal among the segments that overlap at a sample, except that a
// position whose window is below 1/1000 (the outermost samples of a segment,
// which add almost nothing there) takes a part in proportion to its window.
// At the start of a stream fewer segments overlap (the frames before the
// first are missing) and the first segment, which is not equalised, is held
// by its own peak: its part is its share, and the others split the rest.
#pragma once

#include <cstdint>

#include "core/buffer.h"

class OutputReach {
public:
    FloatBuffer share;  // per position, once the stream is past its start
    FloatBuffer reach;  // per position, once the stream is past its start

    // Input: the output window of an inner segment (n values in (0, 1]) and
    // the hop between segments. Output: every buffer sized and filled; nothing
    // is allocated afterwards.
    void configure(const float* window, int32_t n, int32_t hop);

    // Input: the number of the frame in the stream (0 for the first, whose
    // segment is held by its own peak and does not use this).
    // Output: the reach of each position of that frame's segment (n values),
    // valid until the next call.
    const float* reach_of_frame(int64_t frame);

    // Input: a segment x of the given frame and, when known, its window level
    // (the largest |x[i] window[i]|; negative when unknown).
    // Output: the largest |x[i] reach[i]|, or, when the window level shows
    // that this is at most `limit`, a value not above `limit` (the scan then
    // covers the outermost positions only, where the reach is large next to
    // the window).
    float level(const float* x, int64_t frame, float window_level, float limit);

private:
    Buffer<double> window_;
    Buffer<double> window_sums_;  // sum of the window up to i along i's class (i mod hop)
    Buffer<double> part_sums_;    // the same for the part weights
    FloatBuffer start_reach_;
    int32_t hop_ = 0;
    // Positions [inner_begin_, inner_end_) have a window of 1/1000 or more;
    // over them reach <= inner_ratio_ x window once the stream is past its start.
    int32_t inner_begin_ = 0;
    int32_t inner_end_ = 0;
    float inner_ratio_ = 0.0f;
};
