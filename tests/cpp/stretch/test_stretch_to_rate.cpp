#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "speech/stretch/stretch_to_rate.h"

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

TEST(StretchToRate, StaysFiniteForEveryFiniteValue) {
    // Near -FLT_MAX the reciprocal of the denormal f would overflow; the rate
    // is held at FLT_MAX there, and the tiny rates of huge positive values
    // stay above 0.
    for (float x : {-FLT_MAX, std::nextafter(-FLT_MAX, 0.0f), -3.4e38f, FLT_MAX, 1e38f}) {
        const float r = stretch_to_rate(x);
        EXPECT_TRUE(std::isfinite(r)) << x;
        EXPECT_GT(r, 0.0f) << x;
    }
    EXPECT_EQ(stretch_to_rate(-FLT_MAX), FLT_MAX);
    EXPECT_FLOAT_EQ(stretch_to_rate(-3.4e38f), 3.4e38f);
}
