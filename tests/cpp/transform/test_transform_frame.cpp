#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "transform_test_signals.h"

namespace {

// A set-up transform driven frame by frame through its hook.
class FrameFixture : public ::testing::Test {
protected:
    Transform t;
    FloatBuffer frame;
    int64_t counter = 0;

    // A stretch curve (times, values) is given when times is not empty.
    void setup(float ts_bdi = 0.0f, const std::vector<float>& times = {}, const std::vector<float>& values = {}) {
        TransformParams p(16000.0f);
        p.ts_bdi = ts_bdi;
        p.ts_bdm = 0.1f;
        p.tsfs_ts.reset(static_cast<int32_t>(times.size()));
        p.tsfs_ts.append(times.data(), static_cast<int32_t>(times.size()));
        p.tsfs_vs.reset(static_cast<int32_t>(values.size()));
        p.tsfs_vs.append(values.data(), static_cast<int32_t>(values.size()));
        t.setup(p);
        frame.reset(t.window.len);
        frame.len = t.window.len;
        const std::vector<float> v = transform_test::voiced(16000.0f, t.window.len, 130.0, 130.0);
        for (int32_t i = 0; i < frame.len; ++i) frame.data[i] = v[static_cast<size_t>(i)];
    }

    // One hook call, as the engine makes it.
    void step() {
        t.process_frame(frame, t.processed, t.flags, counter);
        t.flags.first = false;
        counter += t.hop;
    }

    bool processed_is_zero() const {
        for (int32_t i = 0; i < t.processed.len; ++i)
            if (t.processed.data[i] != 0.0f) return false;
        return true;
    }
};

}  // namespace

TEST_F(FrameFixture, WaitsUntilTheQueueHoldsMoreThanFramesNeeded) {
    setup(0.01f);  // two hops of backlog
    ASSERT_EQ(t.frames_needed, 2);
    step();
    EXPECT_TRUE(processed_is_zero());
    EXPECT_TRUE(t.first_call);
    step();
    EXPECT_TRUE(processed_is_zero());
    EXPECT_EQ(t.fifo.frame_count(), 2);
    step();
    EXPECT_FALSE(t.first_call);
    EXPECT_EQ(t.start_pos, 2 * t.hop);
    EXPECT_FALSE(processed_is_zero());
    EXPECT_EQ(t.fifo.frame_count(), 2);  // one pushed, one taken
    EXPECT_EQ(t.processed.len, t.window.len);
}

TEST_F(FrameFixture, PositiveStretchRepeatsFramesUntilTheQueueIsFull) {
    setup();
    t.tsf = 1.0f;
    for (int k = 1; k <= 5; ++k) {
        step();
        EXPECT_EQ(t.fifo.frame_count(), k);
    }
    // Once the queue is full the repeat is refused: it is full before each
    // frame is taken and one short after.
    for (int k = 0; k < t.fifo.max_frames; ++k) step();
    EXPECT_EQ(t.fifo.frame_count(), t.fifo.max_frames - 1);
    step();
    EXPECT_EQ(t.fifo.frame_count(), t.fifo.max_frames - 1);
    EXPECT_EQ(t.stretch_acc, 0.0f);
}

TEST_F(FrameFixture, NegativeStretchDropsFramesWhileMoreThanOneIsQueued) {
    setup(0.05f);  // ten frames of backlog
    t.tsf = -0.5f;
    while (t.first_call) step();  // the first real call leaves 10 queued (stretch_acc -0.5)
    std::vector<int32_t> counts;
    for (int k = 0; k < 6; ++k) {
        step();
        counts.push_back(t.fifo.frame_count());
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{9, 9, 8, 8, 7, 7}));  // a drop every second call
    while (t.fifo.frame_count() > 0) step();  // one queued frame: no more drops
    EXPECT_EQ(t.fifo.frame_count(), 0);
    step();
    EXPECT_EQ(t.fifo.frame_count(), 0);
}

TEST_F(FrameFixture, VaryingCurveKeepsTheNewestFrameWhenTheQueueIsFull) {
    // Slower and slower: the front is held while the queue grows; when it is
    // full the oldest frame gives way, so that every new frame still enters.
    setup(0.0f, {0.0f, 10.0f}, {1.0f, 3.0f});
    ASSERT_TRUE(t.follow_stretch_map);
    int32_t largest = 0;
    for (int k = 0; k < 3 * t.fifo.max_frames; ++k) {
        step();
        ASSERT_LE(t.fifo.frame_count(), t.fifo.max_frames);
        largest = std::max(largest, t.fifo.frame_count());
    }
    EXPECT_EQ(largest, t.fifo.max_frames);
}

TEST(TransformFrame, VaryingCurveAtZeroQueuesAsNoStretchDoes) {
    // Where the curve reads 0 (its first 5 s) the frames taken are those
    // taken without any stretch, with and without a refill: the refill plays
    // at its own stretch in both until 10 frames are held back (the queue
    // without a map holds repeats, the one following the map repeats its
    // front, so the frame taken may differ by one between them).
    auto taken = [](bool curve, float refill) {
        TransformParams p(16000.0f);
        if (curve) {
            const float times[] = {0.0f, 5.0f, 6.0f}, values[] = {0.0f, 0.0f, 1.0f};
            p.tsfs_ts.reset(3);
            p.tsfs_ts.append(times, 3);
            p.tsfs_vs.reset(3);
            p.tsfs_vs.append(values, 3);
        }
        Transform t;
        t.setup(p);
        EXPECT_EQ(t.follow_stretch_map, curve);
        t.ts_ffb = refill;
        t.ts_bdt_frames = 10;
        FloatBuffer frame;
        frame.reset(t.window.len);
        frame.len = t.window.len;
        std::vector<int> index;
        for (int k = 0; k < 60; ++k) {
            frame.fill(static_cast<float>(k));
            t.process_frame(frame, t.processed, t.flags, int64_t{k} * t.hop);
            t.flags.first = false;
            index.push_back(static_cast<int>(t.fifo_frame.data[0]));
        }
        return index;
    };
    for (const float refill : {0.0f, 0.5f, 1.0f, 3.0f}) {
        const std::vector<int> plain = taken(false, refill);
        const std::vector<int> mapped = taken(true, refill);
        for (size_t k = 0; k < plain.size(); ++k) ASSERT_NEAR(mapped[k], plain[k], 1) << "refill " << refill << ", call " << k;
        // Held back until 10 frames are queued (the newest among them), or
        // not at all.
        EXPECT_EQ(59 - plain.back(), refill > 0.0f ? 9 : 0) << refill;
        EXPECT_EQ(59 - mapped.back(), refill > 0.0f ? 9 : 0) << refill;
    }
}

TEST(TransformFrame, RefillIncrementOnlyWithoutStretchAndBelowTheThreshold) {
    struct Case { float tsf; int32_t threshold; int32_t expected; };
    // From an empty queue, four calls: the refill of 0.5 repeats a frame every
    // second call while it applies.
    const Case cases[] = {{0.0f, 10, 2}, {0.0f, 0, 0}, {0.25f, 10, 1}};
    for (const Case& c : cases) {
        TransformParams p(16000.0f);
        Transform t;
        t.setup(p);
        t.tsf = c.tsf;
        t.ts_ffb = 0.5f;
        t.ts_bdt_frames = c.threshold;
        FloatBuffer frame;
        frame.reset(t.window.len);
        frame.len = t.window.len;
        frame.fill(0.1f);
        for (int k = 0; k < 4; ++k) {
            t.process_frame(frame, t.processed, t.flags, int64_t{k} * t.hop);
            t.flags.first = false;
        }
        EXPECT_EQ(t.fifo.frame_count(), c.expected) << c.tsf << " " << c.threshold;
    }
}

TEST_F(FrameFixture, OutputFrameIsZeroOutsideTheInnerSegment) {
    setup();
    t.psf = 1.4f;
    for (int k = 0; k < 4; ++k) step();
    bool inside_nonzero = false;
    for (int32_t i = 0; i < t.processed.len; ++i) {
        const bool inside = i >= t.inner_offset && i < t.inner_offset + t.inner_len;
        if (!inside) {
            ASSERT_EQ(t.processed.data[i], 0.0f) << i;
        }
        if (inside && t.processed.data[i] != 0.0f) inside_nonzero = true;
    }
    EXPECT_TRUE(inside_nonzero);
}

TEST_F(FrameFixture, UnitRatioSkipsTheResampler) {
    setup();
    step();
    step();
    // resampled is the resynthesised frame itself: the queue's frame within rounding.
    for (int32_t i = 0; i < t.window.len; ++i) EXPECT_NEAR(t.resampled.data[i], frame.data[i], 1e-5f) << i;
}

TEST_F(FrameFixture, TargetF0LeavesUnvoicedFramesAlone) {
    setup();
    for (int32_t i = 0; i < frame.len; ++i) frame.data[i] = 0.0f;
    t.set_f0 = 150.0f;
    step();
    step();
    // No F0 in silence: ratio 1, so the resynthesis is the (silent) frame.
    for (int32_t i = 0; i < t.window.len; ++i) ASSERT_EQ(t.resampled.data[i], 0.0f);
}
