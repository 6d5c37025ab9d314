/*
 * Runs FramerCore's feed and drain with its own step: copy the gathered window into frame, call
 * on_frame, clear the first flag, count skip down, drop hop samples and advance sample_counter.
 * configure must come before process, and flush ends the stream.
 */
#include "speech/framing/analysis_framer.h"

AnalysisFramer& AnalysisFramer::configure(FramerParams& params) {
    configure_core(params);
    reset_flags();
    return *this;
}

void AnalysisFramer::process(const FloatRing& in) {
    feed(in, [this](int32_t n) { step(n); });
}

void AnalysisFramer::flush() {
    const int32_t half = window.len / 2;
    // The frame is final once half + hop >= r; for example, winlen 160 and hop 80 give half 80, so
    // the final frame comes when r <= 160.
    drain([this](int32_t n) { step(n); }, [this, half](int32_t r) { return half + hop >= r; });
}

void AnalysisFramer::process(const FloatRing& in, FloatRing& out) { out.write(in, 0, in.count); }

void AnalysisFramer::flush(FloatRing&) {}

void AnalysisFramer::on_frame(const FloatBuffer&, FrameFlags&, int64_t) {}

void AnalysisFramer::step(int32_t n) {
    input.copy_to(frame);
    on_frame(frame, flags, sample_counter);
    flags.first = false;
    // skip falls by the step size and is clamped so it never goes below zero.
    if (skip > 0) skip -= std::min(n, skip);
    if (hop > 0) input.drop(hop);
    sample_counter += hop;
}
