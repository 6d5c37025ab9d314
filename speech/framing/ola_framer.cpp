/*
 * Turns a stream into overlapping frames and passes each one through the on_frame hook. It adds
 * the hook's results into acc and the window into wsum. Each hop it divides the oldest completed
 * positions by their window sum and appends them to the output. Both rings hold winlen positions:
 * each step adds one frame, emits or skips n positions, then refills with n zeros.
 */
#include "speech/framing/ola_framer.h"

#include <algorithm>

// Overlap-added window weights below this are treated as 1 (no division by ~0).
static constexpr float kMinWeight = 2.384185791015625e-07f;  // 2^-22

OLAFramer& OLAFramer::configure(FramerParams& params) {
    const int32_t winlen = configure_core(params);
    // Each accumulator gets room for exactly winlen positions and starts full of zeros, so the
    // first frame adds onto a whole window of positions; step keeps that count unchanged.
    processed.reset(winlen);
    acc.reset(winlen);
    wsum.reset(winlen);
    if (winlen != 0) {
        acc.write_zeros(winlen);
        wsum.write_zeros(winlen);
    }
    // Scans the window as it is once configure_core has run, so it must come after that call.
    find_window_support();
    reset_flags();
    return *this;
}

void OLAFramer::find_window_support() {
    support_begin = 0;
    while (support_begin < window.len && window.data[support_begin] == 0.0f) ++support_begin;
    support_end = window.len;
    while (support_end > support_begin && window.data[support_end - 1] == 0.0f) --support_end;
}

void OLAFramer::process(const FloatRing&) {}

void OLAFramer::flush() {}

void OLAFramer::process(const FloatRing& in, FloatRing& out) {
    feed(in, [this, &out](int32_t n) { step(out, n); });
}

void OLAFramer::flush(FloatRing& out) {
    // The drain predicate holds once its count is at most hop.
    drain([this, &out](int32_t n) { step(out, n); }, [this](int32_t r) { return r <= hop; });
}

void OLAFramer::on_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags&, int64_t) {
    processed.assign(frame);
    processed.multiply(window);
}

void OLAFramer::step(FloatRing& out, int32_t n) {
    input.copy_to(frame);
    on_frame(frame, processed, flags, sample_counter);
    flags.first = false;

    // The hook may write fewer than winlen values, so only the values it wrote are added to acc;
    // wsum below still takes the full support.
    const int32_t end = std::min(processed.len, support_end);
    for (int32_t i = support_begin; i < end; ++i) acc.at(i) += processed.data[i];
    for (int32_t i = support_begin; i < support_end; ++i) wsum.at(i) += window.data[i];

    // The oldest n positions are complete: discard what is still to be skipped,
    // normalise the rest and emit it.
    int32_t m;
    // Whichever branch runs, skip plus m positions are dropped, n in all: for example skip 3 and n
    // 5 drop 3 and emit m = 2.
    if (skip > n) {
        acc.drop(n);
        wsum.drop(n);
        skip -= n;
        m = 0;
    } else if (skip > 0) {
        acc.drop(skip);
        wsum.drop(skip);
        m = n - skip;
        skip = 0;
    } else {
        m = n;
    }
    for (int32_t i = 0; i < m; ++i) {
        float& w = wsum.at(i);
        // A weight below 2^-22 emits the sum undivided instead of dividing by almost zero; the
        // weight written here is dropped with its position straight after.
        if (w < kMinWeight) w = 1.0f;
        acc.at(i) = acc.at(i) / w;
    }
    if (m > 0) out.write(acc, 0, std::min(acc.count, m));
    acc.drop(m);
    wsum.drop(m);
    // Refills the n dropped positions with zeros, so acc and wsum keep their winlen length for the
    // next frame.
    if (n != 0) {
        acc.write_zeros(n);
        wsum.write_zeros(n);
    }
    // sample_counter advances by hop even when hop is 0, and it is the value on_frame receives for
    // the next frame.
    if (hop > 0) input.drop(hop);
    sample_counter += hop;
}
