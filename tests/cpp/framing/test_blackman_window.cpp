/*
 * Checks fill_blackman's exact end, centre and right-half values for nine points. It also checks
 * that fill_normalised_blackman gives 640 weights summing to one, while the raw window sums to
 * about 268.38.
 */
#include <gtest/gtest.h>

#include "speech/framing/blackman_window.h"

TEST(BlackmanWindow, EndPointsAreTwoToTheMinus26) {
    float w[9];
    fill_blackman(w, 9);
    // Exact equality: the ends must be this tiny value, neither zero nor rounded.
    EXPECT_EQ(w[0], 1.4901161e-08f);
    EXPECT_EQ(w[8], 1.4901161e-08f);
    EXPECT_EQ(w[4], 1.0f);
    // Right half of the 9-point window.
    EXPECT_FLOAT_EQ(w[5], 0.77355343f);
    EXPECT_FLOAT_EQ(w[6], 0.34000003f);
    EXPECT_FLOAT_EQ(w[7], 0.066446625f);
}

TEST(BlackmanWindow, NormalisedSumsToOne) {
    FloatBuffer w;
    w.reset(640);
    fill_normalised_blackman(w, 640);
    // fill_normalised_blackman must set len to the count it was given.
    EXPECT_EQ(w.len, 640);
    float sum = 0.0f;
    for (int i = 0; i < w.len; ++i) sum += w.data[i];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    float raw[640];
    fill_blackman(raw, 640);
    float raw_sum = 0.0f;
    for (float v : raw) raw_sum += v;
    // 268.38 / 640 is about 0.419, close to the 0.42 mean of a Blackman window.
    EXPECT_NEAR(raw_sum, 268.38f, 0.01f);
}
