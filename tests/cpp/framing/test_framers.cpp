/*
 * Tests AnalysisFramer and OLAFramer through subclasses whose on_frame records the sample counter
 * and flags of each frame. RecordingOLA also calls the base on_frame so overlap-add output is
 * still produced. The tests cover frame counts with and without the pre-pad, where frames fall
 * when the hop exceeds the window across any split of the input, defaults written back into
 * FramerParams, counters and flags across process and flush, the normalised window, the two
 * trailing FramerParams values, and the window support that find_window_support computes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "speech/framing/analysis_framer.h"
#include "speech/framing/ola_framer.h"

namespace {

// One on_frame call: its sample counter and a copy of its flags.
struct Recorded {
    int64_t counter;
    FrameFlags flags;
};

class RecordingAnalysis : public AnalysisFramer {
public:
    std::vector<Recorded> frames;
    void on_frame(const FloatBuffer&, FrameFlags& f, int64_t c) override { frames.push_back({c, f}); }
};

class RecordingOLA : public OLAFramer {
public:
    std::vector<Recorded> frames;
    void on_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& f, int64_t c) override {
        frames.push_back({c, f});
        // Calling the base keeps the overlap-add output.
        OLAFramer::on_frame(frame, processed, f, c);
    }
};

// Values run from -48 to 48 in a cycle of 97, so neighbouring frames differ. The ring is reset to
// exactly n, so it ends full.
void fill_ramp(FloatRing& r, int n) {
    r.reset(n);
    for (int i = 0; i < n; ++i) r.push(static_cast<float>(i % 97) - 48.0f);
}

}  // namespace

// With winlen 160 and hop 80, the pre-pad is (160 - 1) / 2 = 79 samples. 81 samples make 160 in
// all, one frame; 80 make 159, none. 161 make 240, 1 + (240 - 160) / 80 = 2 frames; 241 make 3.
TEST(AnalysisFramer, FrameCountsWithPrePad) {
    struct Case { int samples; bool pre_pad; size_t frames; };
    for (const Case& c : {Case{80, true, 0}, Case{81, true, 1}, Case{161, true, 2}, Case{241, true, 3},
                          Case{159, false, 0}, Case{160, false, 1}}) {
        RecordingAnalysis a;
        FramerParams p{16000.0f, 160, 80, c.pre_pad, 0, 0};
        a.configure(p);
        FloatRing in;
        fill_ramp(in, c.samples);
        a.process(in);
        EXPECT_EQ(a.frames.size(), c.frames) << c.samples << " samples";
        // process must leave the caller's ring's count unchanged.
        EXPECT_EQ(in.count, c.samples);
    }
}

// A hop longer than the window: frame k covers stream positions k * hop ..
// k * hop + winlen - 1 and the samples between frames are passed over,
// however the input is split into process() calls.
TEST(AnalysisFramer, HopLongerThanWindowStartsEachFrameAHopOn) {
    class FirstSamples : public AnalysisFramer {
    public:
        std::vector<int64_t> counters;
        std::vector<float> first, last;
        void on_frame(const FloatBuffer& f, FrameFlags&, int64_t c) override {
            counters.push_back(c);
            first.push_back(f.data[0]);
            last.push_back(f.data[f.len - 1]);
        }
    };
    struct Case { int winlen, hop, samples; bool pre_pad; int chunk; };
    for (const Case& c : {Case{10, 25, 95, false, 95}, Case{10, 25, 95, false, 7}, Case{10, 25, 84, false, 1},
                          Case{10, 25, 83, false, 95}, Case{11, 40, 200, true, 13}, Case{9, 10, 50, true, 3}}) {
        FirstSamples a;
        FramerParams p{16000.0f, c.winlen, c.hop, c.pre_pad, 0, 0};
        a.configure(p);
        // Sample i is i + 1, so a frame's ends tell which positions it holds
        // (0 in the pre-pad).
        const int pad = c.pre_pad ? (c.winlen - 1) / 2 : 0;
        for (int start = 0; start < c.samples; start += c.chunk) {
            const int n = std::min(c.chunk, c.samples - start);
            FloatRing piece;
            piece.reset(n);
            for (int i = 0; i < n; ++i) piece.push(static_cast<float>(start + i + 1));
            a.process(piece);
        }
        // Take winlen 11, hop 40, 200 samples and a pad of 5: the total is 205, giving 1 + 194 /
        // 40 = 5 frames.
        const int total = pad + c.samples;
        const size_t frames = total < c.winlen ? 0 : static_cast<size_t>(1 + (total - c.winlen) / c.hop);
        ASSERT_EQ(a.counters.size(), frames) << c.samples << " samples in chunks of " << c.chunk;
        for (size_t k = 0; k < frames; ++k) {
            const int64_t begin = static_cast<int64_t>(k) * c.hop;
            // The counter counts positions in the padded stream, not input samples.
            EXPECT_EQ(a.counters[k], begin);
            // Padded position p holds input sample p - pad, whose value is p - pad + 1, or 0
            // inside the pad. With pad 5, frame 0 starts with 0.
            EXPECT_EQ(a.first[k], static_cast<float>(std::max<int64_t>(begin - pad + 1, 0)));
            // The last position, begin + winlen - 1, holds the value begin + winlen - pad. With
            // winlen 11 and pad 5, frame 1 ends with 46.
            EXPECT_EQ(a.last[k], static_cast<float>(begin + c.winlen - pad));
        }
    }
}

// A winlen and timestep of -1 become a 10 ms window and a 5 ms hop. Fractions come out lower: at
// 44100 Hz the hop is 220, not 220.5, and at 22050 Hz the window is 220.
TEST(Framers, DefaultsAreWrittenBack) {
    struct Case { float fs; int winlen, hop; };
    for (const Case& c : {Case{16000.0f, 160, 80}, Case{22050.0f, 220, 110}, Case{44100.0f, 441, 220}}) {
        OLAFramer e;
        FramerParams p{c.fs, -1, -1, true, 0, 0};
        e.configure(p);
        EXPECT_EQ(p.winlen, c.winlen);
        EXPECT_EQ(p.timestep, c.hop);
        EXPECT_EQ(e.hop, c.hop);
        // configure preloads the input ring with the (winlen - 1) / 2 pre-pad samples, 79 for a
        // window of 160.
        EXPECT_EQ(e.input.count, (c.winlen - 1) / 2);
    }
}

TEST(Framers, SampleCounterAndFlagsAcrossProcessCallsAndFlush) {
    RecordingOLA e;
    // Window 8, hop 4, pre-pad 3.
    FramerParams p{16000.0f, 8, 4, true, 0, 0};
    e.configure(p);
    FloatRing out;
    out.reset(30);
    FloatRing a, b;
    fill_ramp(a, 10);
    fill_ramp(b, 20);
    e.process(a, out);
    e.process(b, out);
    const size_t before_flush = e.frames.size();
    e.flush(out);
    // flush must emit at least two frames, so the flushing flag is seen on more than one.
    ASSERT_GT(e.frames.size(), before_flush + 1);
    EXPECT_EQ(out.count, 30);
    for (size_t k = 0; k < e.frames.size(); ++k) {
        // Counters step by the hop without a break across the two process calls and flush.
        EXPECT_EQ(e.frames[k].counter, static_cast<int64_t>(4 * k));
        EXPECT_EQ(e.frames[k].flags.first, k == 0);
        EXPECT_EQ(e.frames[k].flags.flushing, k >= before_flush);
        EXPECT_EQ(e.frames[k].flags.last, k + 1 == e.frames.size());
    }
}

TEST(Framers, WindowIsNormalisedHamming) {
    OLAFramer e;
    FramerParams p{16000.0f, 5, 2, true, 0, 0};
    e.configure(p);
    float sum = 0.0f;
    for (int i = 0; i < 5; ++i) sum += e.window.data[i];
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    // The window must be symmetric about its centre.
    EXPECT_FLOAT_EQ(e.window.data[0], e.window.data[4]);
    EXPECT_GT(e.window.data[2], e.window.data[1]);
    // The ratio cancels the normalisation, leaving the Hamming shape.
    EXPECT_NEAR(e.window.data[0] / e.window.data[2], 0.08695652f, 1e-6f);  // (25-21)/(25+21)
}

TEST(OLAFramer, StartAndEndOffsets) {
    const int n = 50;
    FloatRing in;
    fill_ramp(in, n);
    OLAFramer e;
    // With 3 and 5 as the last two values, the output drops the first 3 input samples and ends in
    // 5 zeros: 52 samples for 50.
    FramerParams p{16000.0f, 8, 4, true, 3, 5};
    e.configure(p);
    FloatRing out;
    out.reset(n - 3 + 5);
    e.process(in, out);
    e.flush(out);
    ASSERT_EQ(out.count, n - 3 + 5);
    for (int t = 0; t < n - 3; ++t) EXPECT_NEAR(out.at(t), in.at(t + 3), 1e-4f) << t;
    for (int t = n - 3; t < out.count; ++t) EXPECT_EQ(out.at(t), 0.0f) << t;
}

// With 7 as the last value, flush still adds nothing once process has consumed the ring.
TEST(OLAFramer, EmptyInputRingAtFlushEmitsNothingMore) {
    // hop == winlen, no pre-pad and a multiple of winlen: the ring is empty at flush.
    OLAFramer e;
    FramerParams p{16000.0f, 4, 4, false, 0, 7};
    e.configure(p);
    FloatRing in, out;
    fill_ramp(in, 12);
    out.reset(12);
    e.process(in, out);
    // Twelve samples are three whole frames of 4, so process leaves the ring empty.
    EXPECT_EQ(e.input.count, 0);
    e.flush(out);
    ASSERT_EQ(out.count, 12);
    for (int t = 0; t < 12; ++t) EXPECT_NEAR(out.at(t), in.at(t), 1e-5f);
}

// support_begin is the first nonzero index and support_end is one past the last. An all-zero
// window gives both as its length, 2.
TEST(OLAFramer, WindowSupportSpansTheNonZeroValues) {
    struct Case { std::vector<float> window; int32_t begin, end; };
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f}, 0, 3},
        {{0.0f, 0.0f, 0.5f, 0.0f, 0.7f, 0.0f}, 2, 5},
        {{0.0f, 0.0f}, 2, 2},
    };
    for (const Case& c : cases) {
        OLAFramer engine;
        engine.window.reset(static_cast<int32_t>(c.window.size()));
        engine.window.append(c.window.data(), static_cast<int32_t>(c.window.size()));
        // The window was filled directly, so the support must be computed by hand.
        engine.find_window_support();
        EXPECT_EQ(engine.support_begin, c.begin) << c.window.size();
        EXPECT_EQ(engine.support_end, c.end) << c.window.size();
    }
}

TEST(OLAFramer, ZerosOutsideTheWindowSupportChangeNothing) {
    // A window that is zero at both ends, with a hook that leaves processed
    // zero there: the output is the input, as with any window.
    class Shaped : public OLAFramer {
    public:
        void shape() {
            // Zeros three weights at each end of the 40, so the support is [3, 37).
            for (int32_t i = 0; i < 3; ++i) window.data[i] = window.data[window.len - 1 - i] = 0.0f;
            find_window_support();
        }
    };
    FramerParams p{16000.0f, 40, 10, true, 0, 0};
    Shaped engine;
    engine.configure(p);
    engine.shape();
    EXPECT_EQ(engine.support_begin, 3);
    EXPECT_EQ(engine.support_end, 37);
    FloatRing in, out;
    fill_ramp(in, 200);
    out.reset(200);
    engine.process(in, out);
    engine.flush(out);
    ASSERT_EQ(out.count, 200);
    // The tolerance is relative, because the ramp reaches ±48.
    for (int32_t i = 0; i < 200; ++i) EXPECT_NEAR(out.at(i), in.at(i), 1e-4f * (1.0f + std::fabs(in.at(i)))) << i;
}
