/*
 * Tests EdgeTaper. It stays inactive until configured with a positive length. apply returns a
 * separate buffer in which min(margin, length) samples at each end rise symmetrically toward 1 and
 * the middle is copied unchanged. A margin of zero or below returns the frame's values as they
 * are, and the input frame itself is never modified.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "speech/level/edge_taper.h"

namespace {

// Because every sample is 1, any output value below 1 is exactly the taper's gain at that sample.
void set_ones(FloatBuffer& b, int32_t n) {
    b.reset(n);
    b.len = n;
    b.fill(1.0f);
}

}  // namespace

TEST(EdgeTaper, OffUntilGivenALength) {
    EdgeTaper taper;
    EXPECT_FALSE(taper.active());
    // A length of 0 leaves the taper inactive.
    taper.configure(0, 64);
    EXPECT_FALSE(taper.active());
    taper.configure(8, 64);
    EXPECT_TRUE(taper.active());
}

TEST(EdgeTaper, BothEndsRiseAlikeOverTheLengthAndTheMiddleIsKept) {
    EdgeTaper taper;
    taper.configure(8, 64);
    FloatBuffer frame;
    set_ones(frame, 64);
    // The margin of 20 exceeds the configured length of 8, so only 8 samples at each end are
    // tapered. y refers to the taper's own buffer, not to frame.
    const FloatBuffer& y = taper.apply(frame, 20);
    ASSERT_EQ(y.len, 64);
    EXPECT_LT(y.data[0], 0.01f);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(y.data[i], y.data[63 - i]) << i;
        if (i > 0) {
            EXPECT_GT(y.data[i], y.data[i - 1]) << i;
        }
    }
    EXPECT_GT(y.data[7], 0.99f);
    EXPECT_LT(y.data[7], 1.0f);
    for (int32_t i = 8; i < 56; ++i) EXPECT_EQ(y.data[i], 1.0f) << i;
    // The frame itself is left as it was.
    EXPECT_EQ(frame.data[0], 1.0f);
}

TEST(EdgeTaper, AShorterMarginTapersOnlyThatMany) {
    EdgeTaper taper;
    taper.configure(8, 64);
    FloatBuffer frame;
    set_ones(frame, 64);
    // A margin of 3 is below the length of 8, so only samples 0–2 and 61–63 are reduced.
    const FloatBuffer& y = taper.apply(frame, 3);
    EXPECT_LT(y.data[0], 0.1f);
    EXPECT_LT(y.data[63], 0.1f);
    EXPECT_LT(y.data[2], 1.0f);
    EXPECT_LT(y.data[61], 1.0f);
    for (int32_t i = 3; i < 61; ++i) EXPECT_EQ(y.data[i], 1.0f) << i;
}

TEST(EdgeTaper, NoMarginLeavesTheFrameAsItIs) {
    EdgeTaper taper;
    taper.configure(8, 64);
    FloatBuffer frame;
    set_ones(frame, 64);
    // The distinct values -20..43 show that the samples themselves pass through, which a frame of
    // ones could not show.
    for (int32_t i = 0; i < 64; ++i) frame.data[i] = static_cast<float>(i) - 20.0f;
    for (int32_t margin : {0, -5}) {
        const FloatBuffer& y = taper.apply(frame, margin);
        ASSERT_EQ(y.len, 64);
        for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(y.data[i], frame.data[i]) << i;
    }
}
