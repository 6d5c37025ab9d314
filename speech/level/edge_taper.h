// EdgeTaper: a copy of a frame whose two ends are tapered by a raised cosine,
// for the frame spectrum of a frame whose envelope correction lowers the
// envelope. Such a correction lifts the band above a band-limited voice's last
// harmonic by up to about 90 dB; a frame cut without a taper puts the
// broadband leakage of its edges there, and the lift would spread it into the
// segments the output is read from.
#pragma once

#include <cstdint>

#include "core/buffer.h"

class EdgeTaper {
public:
    // Input: the taper's length at each end (0: off) and the frame length.
    // Output: the ramp and the copy are sized; nothing is allocated later.
    void configure(int32_t length, int32_t frame_len);

    bool active() const { return ramp.len > 0; }

    // Input: the frame (at most frame_len samples) and how many samples at
    // each of its ends may be tapered (the part no segment reads).
    // Output: the copy, its first and last min(length, margin) samples rising
    // from near 0 towards 1 (the ramp read at a coarser step when the margin
    // is the shorter); the rest equal to the frame.
    const FloatBuffer& apply(const FloatBuffer& frame, int32_t margin);

private:
    FloatBuffer ramp;    // ramp[i] = sin^2(pi (i + 0.5) / (2 length))
    FloatBuffer tapered;
};
