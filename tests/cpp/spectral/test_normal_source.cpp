#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "speech/spectral/normal_source.h"

TEST(NormalSource, FirstDeviatesArePinned) {
    // Regression values of MT19937(5489) through the single-precision polar method.
    const float expected[] = {-0.293219149f, 0.253161013f, -0.0570855103f, 0.0845901519f,
                              -1.43821561f,  0.99232775f,  0.106847145f,   -0.910654843f};
    NormalSource source;
    for (float e : expected) EXPECT_EQ(source.next(), e);
}

TEST(NormalSource, FirstPairFollowsThePolarRule) {
    // Worked by hand from the first two generator words: the second deviate of
    // the pair is returned first, the first one is saved for the next call.
    std::mt19937 rng(5489u);
    const float u1 = static_cast<float>(rng()) * 0x1p-32f;
    const float u2 = static_cast<float>(rng()) * 0x1p-32f;
    const float x = 2.0f * u1 - 1.0f;
    const float y = 2.0f * u2 - 1.0f;
    const float s = x * x + y * y;
    ASSERT_TRUE(s > 0.0f && s <= 1.0f);  // this pair is accepted
    const float m = std::sqrt((std::log(s) * -2.0f) / s);
    NormalSource source;
    EXPECT_FALSE(source.has_saved);
    EXPECT_EQ(source.next(), y * m);
    EXPECT_TRUE(source.has_saved);
    EXPECT_EQ(source.next(), x * m);
    EXPECT_FALSE(source.has_saved);
}

TEST(NormalSource, TwoSourcesDrawTheSameSequence) {
    NormalSource a;
    NormalSource b;
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(a.next(), b.next()) << "deviate " << i;
}

TEST(NormalSource, MomentsOfManyDeviates) {
    NormalSource source;
    const int n = 100000;
    double sum = 0.0;
    double sum_sq = 0.0;
    for (int i = 0; i < n; ++i) {
        const double z = source.next();
        ASSERT_TRUE(std::isfinite(z));
        sum += z;
        sum_sq += z * z;
    }
    const double mean = sum / n;
    const double variance = sum_sq / n - mean * mean;
    EXPECT_NEAR(mean, 0.0, 0.01);     // standard error 0.0032
    EXPECT_NEAR(variance, 1.0, 0.02);  // standard error 0.0045
}
