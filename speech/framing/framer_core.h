// State and stream mechanics shared by AnalysisFramer and OLAFramer: gathering
// winlen samples into the input ring, one frame per hop, and the zero-padded
// end of stream. Each engine supplies its own per-frame step.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/buffer.h"
#include "core/ring.h"
#include "speech/framing/framer_params.h"

class FramerCore {
public:
    float fs = -1.0f;
    FloatBuffer window;   // normalised Hamming window of winlen values
    FrameFlags flags{};
    FloatRing input;      // samples of the frame being gathered (capacity winlen)
    FloatBuffer frame;    // copy of input handed to the hook
    int32_t skip = 0;     // positions still to be discarded before output starts
    int32_t end_offset = 0;
    int64_t sample_counter = 0;  // hop times the number of frames taken so far
    int32_t hop = -1;
    int32_t gap = 0;      // samples still to pass over before the next frame starts (hop > winlen)

protected:
    // Defaults and writes back winlen/timestep, sizes input, frame and window,
    // writes the pre-pad and resets the counters. Returns winlen.
    int32_t configure_core(FramerParams& params);
    void reset_flags();

    // Appends all of in's samples to the input ring, calling step(hop) each
    // time the ring holds a full window. Frame k starts at stream position
    // k * hop: with a hop longer than the window the samples between two
    // frames are passed over.
    template <typename Step>
    void feed(const FloatRing& in, Step&& step) {
        if (in.count <= 0 || window.len <= 0) return;
        int32_t pos = 0;
        while (pos < in.count) {
            if (gap > 0) {
                const int32_t passed = std::min(gap, in.count - pos);
                gap -= passed;
                pos += passed;
                continue;
            }
            const int32_t k = std::min(window.len - input.count, in.count - pos);
            input.write(in, pos, k);
            pos += k;
            if (input.count == window.len) {
                flags.in_skip = skip > 0;
                flags.regular = skip == 0;
                step(hop);
                if (hop > window.len) gap = hop - window.len;
            }
        }
    }

    // Zero-pads the input ring and takes the last frames: r = the remaining
    // positions (plus end_offset); is_final(r) says when the final frame is due.
    template <typename Step, typename IsFinal>
    void drain(Step&& step, IsFinal&& is_final) {
        if (input.count == 0) return;
        int32_t r = input.count + end_offset;
        const int32_t h = hop;
        for (;;) {
            input.write_zeros(window.len - input.count);
            flags.in_skip = skip > 0;
            if (is_final(r)) {
                flags.last = true;
                flags.regular = false;
                flags.flushing = true;
                step(r);
                return;
            }
            flags.regular = false;
            flags.flushing = true;
            r -= h;
            step(h);
            if (r <= 0) return;
        }
    }
};
