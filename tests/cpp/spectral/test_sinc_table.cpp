/*
 * Checks SincTable. A default table is unset, and build(a, r) fills 40 points per unit over 0 ..
 * a+1 with the raised-cosine pulse of rolloff r. lookup reads the table by linear interpolation.
 * Each test builds its own table, and a second build replaces the first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "speech/spectral/sinc_table.h"

namespace {

// Double-precision reference: sinc(x) times cos(pi r x) over 1 - (2 r x)^2. It divides by zero
// where |2 r x| = 1, so callers skip those points.
double raised_cosine(double x, double r) {
    const double pi = 3.141592653589793;
    const double s = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
    return s * std::cos(pi * r * x) / (1.0 - (2.0 * r * x) * (2.0 * r * x));
}

}  // namespace

TEST(SincTable, ConstructedEmpty) {
    SincTable t;
    EXPECT_EQ(t.half_width, -1);
    EXPECT_EQ(t.rolloff, -1.0f);
    EXPECT_EQ(t.table, nullptr);
    EXPECT_EQ(t.n, 0);
}

TEST(SincTable, GridCoversHalfWidthPlusOne) {
    struct Case { int32_t a; float r; int32_t n; float x_max; };
    for (const Case& c : {Case{0, 0.5f, 40, 1.0f}, Case{4, 0.5f, 200, 5.0f}, Case{5, 0.25f, 240, 6.0f}}) {
        SincTable t;
        t.build(c.a, c.r);
        EXPECT_EQ(t.half_width, c.a);
        EXPECT_EQ(t.rolloff, c.r);
        EXPECT_EQ(t.n, c.n);
        EXPECT_EQ(t.x_min, 0.0f);
        EXPECT_NEAR(t.x_max, c.x_max, 1e-4f);
        // scale turns x into a table index: for a = 4 it is 199 / 5 = 39.8 points per unit.
        EXPECT_NEAR(t.scale, static_cast<float>(c.n - 1) / c.x_max, 1e-3f);
    }
}

TEST(SincTable, FollowsTheRaisedCosinePulse) {
    for (float r : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        SincTable t;
        t.build(4, r);
        // Every factor is exactly 1 at x = 0, so the first entry is compared exactly.
        EXPECT_EQ(t.table[0], 1.0f) << r;
        for (int32_t i = 1; i < t.n; ++i) {
            const double x = static_cast<double>(i) * t.step;
            const double expected = raised_cosine(x, r);
            if (std::fabs(std::fabs(2.0 * r * x) - 1.0) < 1e-2) continue;  // near the singular point: below
            EXPECT_NEAR(t.table[i], expected, 2e-5) << "r " << r << " x " << x;
        }
    }
}

TEST(SincTable, SmoothThroughTheSingularPoint) {
    // r = 0.4: the denominator vanishes at x = 1.25, where the pulse takes
    // the limit pi/4 * sinc(1.25).
    SincTable t;
    t.build(4, 0.4f);
    for (int32_t i = 0; i < t.n; ++i) ASSERT_TRUE(std::isfinite(t.table[i])) << i;
    const double limit = 0.7853981633974483 * std::sin(3.141592653589793 * 1.25) / (3.141592653589793 * 1.25);
    EXPECT_NEAR(t.lookup(1.25f), limit, 2e-3);
}

TEST(SincTable, LookupInterpolatesBetweenPoints) {
    SincTable t;
    t.build(5, 0.5f);
    // Steps of 7 stay clear of the last pair. i / scale is grid point i, and the midpoint check
    // shows that lookup blends two neighbours linearly.
    for (int32_t i = 0; i + 1 < t.n - 1; i += 7) {
        const float d = static_cast<float>(i) / t.scale;
        const float mid = (static_cast<float>(i) + 0.5f) / t.scale;
        EXPECT_NEAR(t.lookup(d), t.table[i], 1e-5f);
        EXPECT_NEAR(t.lookup(mid), 0.5f * (t.table[i] + t.table[i + 1]), 1e-4f);
    }
}

TEST(SincTable, NegativeSizeThrows) {
    SincTable t;
    // a = -2 makes a negative point count, 40 x (-1), which new[] refuses.
    EXPECT_THROW(t.build(-2, 0.5f), std::bad_array_new_length);
}

TEST(SincTable, RebuildReplacesTheTable) {
    SincTable t;
    t.build(4, 0.5f);
    // With a = 1 and r = 0 the pulse is plain sinc, so lookup(0.5) is sin(pi/2) / (pi/2) = 2/pi.
    t.build(1, 0.0f);
    EXPECT_EQ(t.n, 80);
    EXPECT_EQ(t.half_width, 1);
    EXPECT_NEAR(t.lookup(0.5f), 2.0f / 3.141592653589793f, 1e-3f);
}
