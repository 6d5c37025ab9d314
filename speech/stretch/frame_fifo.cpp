/*
 * Keeps frames of varying length back to back in one sample ring, with their lengths in a second
 * ring so pop and front know how many samples belong to the oldest frame; reset must run before
 * push.
 */
#include "speech/stretch/frame_fifo.h"

#include <cstring>
#include <limits>
#include <new>

void FrameFifo::reset() {
    // Computed in 64 bits so that a product such as 70000 x 70000 is caught instead of wrapping.
    const int64_t total = int64_t{max_frames} * int64_t{max_frame_len};
    if (max_frames < 0 || total < 0 || total > std::numeric_limits<int32_t>::max())
        throw std::bad_array_new_length();
    samples.reset(static_cast<int32_t>(total));
    lengths.reset(max_frames);
}

void FrameFifo::push(const FloatBuffer& frame) {
    if (lengths.count >= max_frames) return;
    if (frame.len > max_frame_len) return;  // would overrun the sample ring
    samples.write(frame.data, frame.len);
    lengths.push(frame.len);
}

void FrameFifo::pop() {
    if (lengths.count == 0) return;
    const int32_t n = lengths.at(0);
    if (n > 0) samples.drop(n);
    lengths.pop();
}

void FrameFifo::front(FloatBuffer& out) const {
    out.len = 0;
    if (lengths.count == 0) return;
    const int32_t n = lengths.at(0);
    if (n <= 0) return;
    const int32_t start = samples.read_pos;
    // The oldest frame may run past the ring's end, and is then copied in two parts.
    const int32_t first = samples.capacity - start;
    if (n <= first) {
        out.append(samples.data + start, n);
    } else {
        out.append(samples.data + start, first);
        out.append(samples.data, n - first);
    }
}
