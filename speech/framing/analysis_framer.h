// AnalysisFramer: cuts a sample stream into frames of winlen samples, one every
// hop samples, and hands each frame to on_frame(); nothing is written back.
#pragma once

#include "speech/framing/framer_core.h"

class AnalysisFramer : public FramerCore {
public:
    AnalysisFramer() = default;
    AnalysisFramer(const AnalysisFramer&) = delete;
    AnalysisFramer& operator=(const AnalysisFramer&) = delete;
    virtual ~AnalysisFramer() = default;

    // Starts a new stream; writes the defaulted winlen and timestep back.
    AnalysisFramer& configure(FramerParams& params);

    // Frames all of in's samples (in is not changed).
    virtual void process(const FloatRing& in);
    // Zero-pads and takes frames while the next frame's centre is still inside the input.
    virtual void flush();
    // Pass-through: appends in to out and frames nothing.
    virtual void process(const FloatRing& in, FloatRing& out);
    virtual void flush(FloatRing& out);
    // Per-frame hook: the frame, its flags and k * hop for the k-th frame.
    virtual void on_frame(const FloatBuffer& frame, FrameFlags& flags, int64_t sample_counter);

private:
    void step(int32_t n);
};
