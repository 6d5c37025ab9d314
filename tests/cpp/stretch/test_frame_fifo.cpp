/*
 * Checks FrameFifo, a queue of variable-length frames whose samples share one ring and whose
 * lengths sit in a second ring. max_frames and max_frame_len must be set before reset, which sizes
 * the sample ring to their product and the length ring to max_frames. push refuses a frame when
 * the queue is full or the frame is too long. front copies the oldest frame out, and pop drops it.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "speech/stretch/frame_fifo.h"

namespace {

void make_frame(FloatBuffer& f, std::vector<float> values) {
    f.reset(static_cast<int32_t>(values.size()));
    for (float v : values) f.append(&v, 1);
}

// out gets room for the longest frame the queue accepts. front fills it, and its len then gives
// the frame's length.
std::vector<float> front_of(const FrameFifo& q) {
    FloatBuffer out;
    out.reset(q.max_frame_len);
    q.front(out);
    return std::vector<float>(out.data, out.data + out.len);
}

FrameFifo& sized(FrameFifo& q, int32_t frames, int32_t len) {
    q.max_frames = frames;
    q.max_frame_len = len;
    q.reset();
    return q;
}

}  // namespace

TEST(FrameFifo, ConstructedEmptyWithUnsetLimits) {
    FrameFifo q;
    EXPECT_EQ(q.max_frames, -1);
    EXPECT_EQ(q.max_frame_len, -1);
    EXPECT_EQ(q.frame_count(), 0);
    EXPECT_EQ(q.samples.capacity, 0);
    EXPECT_EQ(q.lengths.capacity, 0);
}

TEST(FrameFifo, ResetSizesBothRings) {
    FrameFifo q;
    sized(q, 3, 5);
    EXPECT_EQ(q.samples.capacity, 15);
    EXPECT_EQ(q.lengths.capacity, 3);
    EXPECT_EQ(q.frame_count(), 0);
}

TEST(FrameFifo, FullQueueRefusesFrames) {
    FrameFifo q;
    sized(q, 2, 3);
    FloatBuffer a, b, c;
    make_frame(a, {1, 2, 3});
    make_frame(b, {4, 5, 6});
    make_frame(c, {7, 8, 9});
    q.push(a);
    q.push(b);
    // Both frame slots are taken, so c is dropped and the order a, b stays.
    q.push(c);
    EXPECT_EQ(q.frame_count(), 2);
    EXPECT_EQ(front_of(q), (std::vector<float>{1, 2, 3}));
    q.pop();
    EXPECT_EQ(front_of(q), (std::vector<float>{4, 5, 6}));
}

TEST(FrameFifo, FrameAcrossTheStorageEndComesBackInOrder) {
    FrameFifo q;
    sized(q, 3, 4);  // 12 samples of storage
    FloatBuffer a, b, c, d;
    make_frame(a, {1, 2, 3});
    make_frame(b, {4, 5, 6});
    make_frame(c, {7, 8, 9});
    make_frame(d, {10, 11, 12, 13});
    q.push(a);
    q.push(b);
    q.push(c);
    q.pop();
    q.pop();
    q.push(d);  // positions 9, 10, 11 and 0
    // a, b and c take positions 0 .. 8, and two pops free 0 .. 5. d then wraps over 9, 10, 11 and
    // 0, which leaves write_pos at 1.
    EXPECT_EQ(q.samples.write_pos, 1);
    q.pop();
    EXPECT_EQ(front_of(q), (std::vector<float>{10, 11, 12, 13}));
}

TEST(FrameFifo, PoppingTheLastFrameReturnsPositionsToZero) {
    FrameFifo q;
    sized(q, 4, 4);
    FloatBuffer a;
    make_frame(a, {1, 2, 3});
    q.push(a);
    q.push(a);
    q.pop();
    // The first three-sample frame is gone, so reading resumes at 3.
    EXPECT_EQ(q.samples.read_pos, 3);
    q.pop();
    EXPECT_EQ(q.frame_count(), 0);
    EXPECT_EQ(q.samples.count, 0);
    EXPECT_EQ(q.samples.read_pos, 0);
    // Once nothing is queued, both positions go back to 0.
    EXPECT_EQ(q.samples.write_pos, 0);
}

TEST(FrameFifo, EmptyFramesAreQueuedAndPopOnEmptyDoesNothing) {
    FrameFifo q;
    sized(q, 2, 4);
    q.pop();
    EXPECT_EQ(q.frame_count(), 0);
    EXPECT_TRUE(front_of(q).empty());
    FloatBuffer empty;
    // An empty frame still takes a length slot and counts as a frame.
    q.push(empty);
    EXPECT_EQ(q.frame_count(), 1);
    EXPECT_TRUE(front_of(q).empty());
    q.pop();
    EXPECT_EQ(q.frame_count(), 0);
}

TEST(FrameFifo, FrameLongerThanTheLimitIsRefused) {
    FrameFifo q;
    sized(q, 2, 2);
    FloatBuffer a;
    make_frame(a, {1, 2, 3});
    q.push(a);
    EXPECT_EQ(q.frame_count(), 0);
    EXPECT_EQ(q.samples.count, 0);
}

TEST(FrameFifo, NegativeOrOversizedResetThrows) {
    struct Case { int32_t frames, len; };
    // Negative limits and a product far beyond any storage size all throw from reset.
    for (const Case& c : {Case{-1, 4}, Case{2, -1}, Case{1 << 20, 1 << 20}}) {
        FrameFifo q;
        q.max_frames = c.frames;
        q.max_frame_len = c.len;
        EXPECT_THROW(q.reset(), std::bad_array_new_length) << c.frames << " x " << c.len;
    }
}
