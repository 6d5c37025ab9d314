// OLAFramer: frames a stream like AnalysisFramer, lets on_frame() turn each
// frame into a processed frame, overlap-adds the processed frames and divides
// by the overlap-added window. The default hook windows the frame, so the
// engine reproduces its input.
#pragma once

#include "speech/framer_core.h"

class OLAFramer : public FramerCore {
public:
    FloatBuffer processed;  // the hook's result for the current frame
    FloatRing acc;          // overlap-add accumulator of the processed frames
    FloatRing wsum;         // overlap-add accumulator of the window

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
    // Per-frame hook: writes at most winlen values into processed.
    virtual void on_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& flags,
                          int64_t sample_counter);

private:
    void step(FloatRing& out, int32_t n);
};
