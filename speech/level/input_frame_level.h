// The input frame's level, against which the segments that a transform frame
// resynthesises are held to their ceilings (speech/level/ceilings.h). The
// peak of the frame's inner segment is a lower bound of the frame's: a segment
// within its ceiling over that is within it over the whole frame, so the
// frame's own peak is found only for a segment that is not.
#pragma once

#include <cstdint>

#include "speech/level/ceilings.h"
#include "speech/level/segment_levels.h"

class InputFrameLevel {
public:
    // Input: the frame (n samples) and its inner segment (offset, length);
    // the frame must outlive this object.
    InputFrameLevel(const float* frame, int32_t n, int32_t inner_offset, int32_t inner_len)
        : frame_(frame), n_(n), inner_len_(inner_len), inner_peak_(peak_level(frame + inner_offset, inner_len)) {}

    float inner_peak() const { return inner_peak_; }

    // Input: a segment x of the inner segment's length whose level is
    // `level`, and a ceiling (a ratio). Output: when level exceeds the
    // ceiling times the frame's peak, x is scaled so that its level is
    // exactly that, and the result is true; otherwise x is unchanged.
    bool hold(float* x, float level, float ceiling) {
        if (!(level > ceiling * inner_peak_)) return false;
        if (frame_peak_ < 0.0f) frame_peak_ = peak_level(frame_, n_);
        return apply_ceiling(x, inner_len_, level, frame_peak_, ceiling);
    }

private:
    const float* frame_;
    int32_t n_;
    int32_t inner_len_;
    float inner_peak_;
    float frame_peak_ = -1.0f;
};
