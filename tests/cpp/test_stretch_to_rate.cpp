/*
 * Checks that stretch_to_rate maps a stretch x to rate 1/(1+x) above 0 and 1 - x below 0, with NaN
 * and -0 giving rate 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "speech/stretch_to_rate.h"

TEST(StretchToRate, RatesOfLengtheningAndShortening) {
    struct Case { float x, rate; };
    const Case cases[] = {
        {0.0f, 1.0f}, {1.0f, 0.5f}, {3.0f, 0.25f}, {-1.0f, 2.0f}, {-0.5f, 1.5f},
        {NAN, 1.0f}, {-0.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(stretch_to_rate(c.x), c.rate) << c.x;
}

TEST(StretchToRate, OutputDurationScalesByStretch) {
    // A positive value lengthens by 1 + x, a negative one shortens by 1 - x.
    for (float x : {0.25f, 0.5f, 2.0f}) {
        EXPECT_NEAR(1.0f / stretch_to_rate(x), 1.0f + x, 1e-6f);
        EXPECT_NEAR(stretch_to_rate(-x), 1.0f + x, 1e-6f);
    }
}
