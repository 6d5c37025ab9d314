// FrameFifo: a queue of frames of varying length stored back to back in one
// sample ring, with a second ring of frame lengths. It carries the time
// stretch of the transform: frames are repeated or dropped in the queue.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/ring.h"

struct FrameFifo {
    FloatRing samples;        // samples of all queued frames, oldest first
    IntRing lengths;          // one entry per queued frame: its sample count
    int32_t max_frames = -1;
    int32_t max_frame_len = -1;

    FrameFifo() = default;
    FrameFifo(const FrameFifo&) = delete;
    FrameFifo& operator=(const FrameFifo&) = delete;

    // Output: the number of queued frames.
    int32_t frame_count() const { return lengths.count; }

    // Sizes the rings for max_frames frames of up to max_frame_len samples and
    // empties them. A negative size (or one beyond the 32-bit range) throws
    // std::bad_array_new_length.
    void reset();

    // Input: a frame. Appends a copy of it; a full queue, or a frame longer
    // than max_frame_len, is refused and nothing changes.
    void push(const FloatBuffer& frame);

    // Removes the oldest frame; does nothing on an empty queue.
    void pop();

    // Output: out holds a copy of the oldest frame (length 0 when the queue
    // is empty); the frame stays queued. out needs room for max_frame_len.
    void front(FloatBuffer& out) const;
};
