// What the resynthesised segments read of a transform frame. A segment takes
// the output samples within `extent` of the inner segment's centre (half the
// inner segment, and the lag range or the hop, whichever is longer), which the
// resampler reads back about the frame's centre at the frame's pitch ratio,
// `taps` frame samples on each side of each read position. The frame is sized
// from these, and the edge taper keeps off what they read.
#pragma once

#include <cstdint>

struct SegmentReach {
    int32_t extent = 0;  // output samples either side of the inner segment's centre
    int32_t taps = 0;    // frame samples the resampler reads either side of a position

    // Input: the inner segment's length, the lag range, the hop and the
    // half width of the resampler's kernel.
    static SegmentReach of(int32_t inner, int32_t lag_range, int32_t hop, int32_t kernel_half_width);

    // Input: the frame's centre cc (the inner segment's centre) and the pitch
    // ratio q. Output: the samples at each end of the frame that no segment
    // reads: beyond cc -+ q extent and the taps, less two more for the rounding
    // of the accumulated read positions and an even frame; 0 when none.
    int32_t unread_margin(int32_t cc, float q) const;
};
