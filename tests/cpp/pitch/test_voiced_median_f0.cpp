/*
 * Checks that voiced_median_f0 keeps only frames with F0 above zero and returns the upper middle
 * of them truncated to whole hertz. With no such frame it returns false and leaves the output as
 * it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "speech/pitch/voiced_median_f0.h"

TEST(VoicedMedianF0, UpperMiddleOfTheVoicedFramesInWholeHz) {
    struct Case { std::vector<float> f0; float expected; };
    // In the first case the voiced frames sort to 100.9, 120.7, 150.2 and 200.5, so the upper
    // middle is 150.2, which truncates to 150.
    const Case cases[] = {
        {{100.9f, 0.0f, 200.5f, 150.2f, 0.0f, 120.7f}, 150.0f},  // even count: upper middle
        {{300.0f, 110.6f, 0.0f, 220.0f}, 220.0f},
        {{99.99f}, 99.0f},
        {{0.0f, -3.0f, 180.4f, 0.0f}, 180.0f},
    };
    for (const Case& c : cases) {
        float f0 = -7.0f;
        EXPECT_TRUE(voiced_median_f0(c.f0, &f0));
        EXPECT_EQ(f0, c.expected);
    }
}

TEST(VoicedMedianF0, NoVoicedFrameLeavesTheValue) {
    for (const std::vector<float>& f0s : {std::vector<float>{}, std::vector<float>{0.0f, 0.0f}}) {
        float f0 = 0.0f;
        EXPECT_FALSE(voiced_median_f0(f0s, &f0));
        EXPECT_EQ(f0, 0.0f);
    }
}
