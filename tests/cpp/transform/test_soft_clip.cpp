/*
 * Checks soft_clip on FloatRing contents: samples whose magnitude is at most the knee pass
 * unchanged, larger ones follow an odd cubic curve that flattens at the ceiling 127/128, NaN stays
 * NaN, and a knee that is not above 0 and below 127/128 throws invalid_argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "speech/transform/soft_clip.h"

namespace {

// A ring whose contents wrap around the end of the storage.
void fill_wrapped(FloatRing& r, const float* values, int n) {
    // Capacity n+3 with three zeros written and then dropped moves the read position, so the n
    // values run past the end of the storage.
    r.reset(n + 3);
    r.write_zeros(3);
    r.drop(3);
    r.write(values, n);
}

}  // namespace

TEST(SoftClip, KneeHalf) {
    const float in[] = {0.0f, 0.5f, -0.5f, 0.25f, -0.4999f, 2.0f, -2.0f, 1e30f, NAN};
    FloatRing r;
    fill_wrapped(r, in, 9);
    soft_clip(r, 0.5f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.at(i), in[i]) << i;
    // 2.0 lies (2.0 - 0.5) / 0.4921875 ≈ 3.05 ranges above the knee, past 3, so it lands on the
    // ceiling; 1e30 does as well.
    EXPECT_EQ(r.at(5), 0.9921875f);
    EXPECT_EQ(r.at(6), -0.9921875f);
    EXPECT_EQ(r.at(7), 0.9921875f);
    EXPECT_TRUE(std::isnan(r.at(8)));
}

TEST(SoftClip, CubicCurveAboveTheKnee) {
    const float knee = 0.5f;
    const double range = 127.0 / 128.0 - knee;
    float previous = knee;
    for (float v = 0.51f; v < 2.0f; v += 0.01f) {
        FloatRing r;
        r.reset(2);
        r.push(v);
        r.push(-v);
        soft_clip(r, knee);
        const double x = (v - knee) / range;
        const double expected = x >= 3.0 ? 127.0 / 128.0 : (1.0 - std::pow(1.0 - x / 3.0, 3.0)) * range + knee;
        EXPECT_NEAR(r.at(0), expected, 2e-5) << v;
        EXPECT_EQ(r.at(1), -r.at(0)) << v;
        EXPECT_GE(r.at(0), previous) << v;  // monotone, never above the ceiling
        EXPECT_LE(r.at(0), 0.9921875f);
        previous = r.at(0);
    }
}

TEST(SoftClip, RefusesKneesOutsideItsRange) {
    FloatRing r;
    for (float k : {0.0f, -1.0f, 0.9921875f, 1.0f, INFINITY, NAN}) {
        try {
            soft_clip(r, k);
            ADD_FAILURE() << k;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind("clipper_knee", 0), 0u);
        }
    }
}
