/*
 * Checks Curve, which reads paired time and value buffers through the pointers given to set.
 * value_at interpolates linearly between points and holds the end values outside them. Its cursor
 * (index) only moves forward between calls, and set returns it to 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "speech/stretch/curve.h"

namespace {

void fill(FloatBuffer& b, std::vector<float> v) {
    b.reset(static_cast<int32_t>(v.size()));
    for (float x : v) b.append(&x, 1);
}

}  // namespace

TEST(Curve, UnsetOrEmptyHasNoValues) {
    Curve c;
    EXPECT_FALSE(c.has_values());
    EXPECT_EQ(c.value_at(1.0), 0.0f);
    FloatBuffer t, v;
    // set keeps the pointers, so values filled in afterwards count. has_values needs both buffers
    // non-empty.
    c.set(&t, &v);
    EXPECT_FALSE(c.has_values());
    fill(t, {0.0f});
    EXPECT_FALSE(c.has_values());
    fill(v, {2.0f});
    EXPECT_TRUE(c.has_values());
}

TEST(Curve, PiecewiseLinearWithHeldEnds) {
    FloatBuffer t, v;
    fill(t, {0.5f, 1.0f, 2.0f});
    fill(v, {10.0f, 20.0f, 0.0f});
    struct Case { double t; float expected; };
    // 0.75 lies halfway from (0.5, 10) to (1, 20), which gives 15. Times past 2 hold the last
    // value, 0.
    const Case cases[] = {{0.0, 10.0f}, {0.5, 10.0f}, {0.75, 15.0f}, {1.0, 20.0f},
                          {1.5, 10.0f}, {2.0, 0.0f},  {9.0, 0.0f}};
    Curve c;
    c.set(&t, &v);
    for (const Case& k : cases) EXPECT_NEAR(c.value_at(k.t), k.expected, 1e-5f) << k.t;
}

TEST(Curve, SinglePointIsConstant) {
    FloatBuffer t, v;
    fill(t, {1.0f});
    fill(v, {3.5f});
    Curve c;
    c.set(&t, &v);
    for (double x : {-1.0, 0.0, 1.0, 5.0}) EXPECT_EQ(c.value_at(x), 3.5f) << x;
}

TEST(Curve, CursorOnlyMovesForward) {
    FloatBuffer t, v;
    fill(t, {0.0f, 1.0f, 2.0f, 3.0f});
    fill(v, {0.0f, 1.0f, 3.0f, 6.0f});
    Curve c;
    c.set(&t, &v);
    EXPECT_NEAR(c.value_at(2.5), 4.5f, 1e-6f);
    EXPECT_EQ(c.index, 2);
    // Before the cursor's segment the segment 2 .. 3 is extrapolated.
    EXPECT_NEAR(c.value_at(1.5), 1.5f, 1e-6f);
    // set resets the cursor, so 1.5 falls on segment 1 .. 2 again: 1 + 2 x 0.5 = 2.
    c.set(&t, &v);
    EXPECT_EQ(c.index, 0);
    EXPECT_NEAR(c.value_at(1.5), 2.0f, 1e-6f);
}

TEST(Curve, UnequalLengthsReadOnlyThePairedPoints) {
    FloatBuffer t, v;
    fill(t, {0.0f, 1.0f, 2.0f});
    fill(v, {5.0f, 7.0f});
    Curve c;
    c.set(&t, &v);
    // Only two pairs exist, (0, 5) and (1, 7), so 1.5 is past the end and holds 7.
    EXPECT_EQ(c.value_at(1.5), 7.0f);
    EXPECT_EQ(c.value_at(3.0), 7.0f);
    fill(t, {0.0f});
    fill(v, {1.0f, 2.0f, 3.0f});
    c.set(&t, &v);
    EXPECT_EQ(c.value_at(2.0), 1.0f);
}
