// OLAFramer: frames a stream like AnalysisFramer, lets on_frame() turn each
// frame into a processed frame, overlap-adds the processed frames and divides
// by the overlap-added window. The default hook windows the frame, so the
// engine reproduces its input.
#pragma once

#include "speech/framing/framer_core.h"

class OLAFramer : public FramerCore {
public:
    FloatBuffer processed;  // the hook's result for the current frame
    FloatRing acc;          // overlap-add accumulator of the processed frames
    FloatRing wsum;         // overlap-add accumulator of the window
    // The window is zero outside [support_begin, support_end): adding its
    // zeros (and the hook's zeros there) would change no sum, so the
    // accumulation skips them.
    int32_t support_begin = 0;
    int32_t support_end = 0;

    OLAFramer() = default;
    OLAFramer(const OLAFramer&) = delete;
    OLAFramer& operator=(const OLAFramer&) = delete;
    virtual ~OLAFramer() = default;

    // Starts a new stream; writes the defaulted winlen and timestep back.
    OLAFramer& configure(FramerParams& params);

    virtual void process(const FloatRing& in);  // does nothing
    virtual void flush();                       // does nothing
    // Frames all of in's samples and appends the finished output to out
    // (out must have room for everything the stream emits).
    virtual void process(const FloatRing& in, FloatRing& out);
    // Zero-pads, takes the last frames and appends the rest of the output.
    virtual void flush(FloatRing& out);
    // Output: support_begin/support_end span the window's non-zero values.
    // Call after changing the window; a hook must leave processed exactly 0
    // outside that span.
    void find_window_support();

    // Per-frame hook: writes at most winlen values into processed.
    virtual void on_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& flags,
                          int64_t sample_counter);

private:
    void step(FloatRing& out, int32_t n);
};
