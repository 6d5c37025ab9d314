/*
 * Tests for LookupTable and the process-wide tables built on it. fill lays out a grid by adding
 * step to the abscissa one point at a time, then derives x_max and scale from where that sum ends.
 * The tests check the empty record, each table's exact grid and its stored values. They also check
 * lookup and lookup_clamped: single-precision linear interpolation between neighbouring entries,
 * extrapolation just below the grid, and held end values for far, infinite and NaN input. Floats
 * are compared for exact equality throughout, so any change in accumulation order or rounding
 * shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/lookup_table.h"
#include "core/lookup_tables.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A kind of its own, filled the way derived tables (the sinc kernel) fill theirs.
struct RampTable : LookupTable {
    explicit RampTable(float step_size) {
        // Five points from 1.0 with f(x) = 2x, so each entry can be predicted from its abscissa
        // alone.
        fill(5, 1.0f, step_size, [](float x) { return 2.0f * x; });
    }
};

}  // namespace

TEST(LookupTable, UnfilledRecordIsEmpty) {
    LookupTable t;
    EXPECT_EQ(t.n, 0);
    EXPECT_EQ(t.table, nullptr);
    EXPECT_EQ(t.scale, -1.0f);
    EXPECT_EQ(t.x_min, -1.0f);
    EXPECT_EQ(t.x_max, -1.0f);
    EXPECT_EQ(t.step, -1.0f);
}

TEST(LookupTable, FillAccumulatesAbscissas) {
    const float step = 0.1f;
    RampTable t(step);
    float x = 1.0f;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.table[i], 2.0f * x) << i;
        // Repeats fill's accumulation: the abscissa of each point is the previous one plus step,
        // each addition rounded to float.
        if (i < 4) x = x + step;
    }
    EXPECT_EQ(t.x_max, x);
    EXPECT_NE(t.x_max, 1.0f + 4 * step);  // accumulated, not x_min + i*step
    // scale turns an input into a table position: (points − 1) / (x_max − x_min), here 4 over the
    // accumulated span.
    EXPECT_EQ(t.scale, 4.0f / (x - 1.0f));
    EXPECT_EQ(t.step, step);
    EXPECT_EQ(t.n, 5);

    // A second fill replaces the values.
    t.fill(3, 0.0f, 0.5f, [](float v) { return v + 10.0f; });
    EXPECT_EQ(t.n, 3);
    EXPECT_EQ(t.table[2], 11.0f);
    EXPECT_EQ(t.x_max, 1.0f);
    EXPECT_EQ(t.scale, 2.0f);
}

TEST(LookupTable, GridOfEachKind) {
    struct Case {
        const char* name;
        const LookupTable& table;
        int32_t n;
        float x_min, step, x_max, scale;
    };
    // For softclip, 601 points from 0 with step 0.005 end at 3, and scale = 600 / 3 = 200. For
    // db2lin, scale is 1199 over the accumulated span from -300 to just above 0.
    const Case cases[] = {
        {"db2lin", db2lin_table, 1200, -300.0f, 0.2502085f, 0.0030070543f, 3.9966264f},
        {"cos", cos_table, 1000, 0.0f, 0.0062894751f, 6.2831922f, 158.99562f},
        {"sin", sin_table, 1000, 0.0f, 0.0062894751f, 6.2831922f, 158.99562f},
        {"softclip", softclip_table, 601, 0.0f, 0.005f, 3.0f, 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.table.n, c.n);
        EXPECT_EQ(c.table.x_min, c.x_min);
        EXPECT_EQ(c.table.step, c.step);
        EXPECT_EQ(c.table.x_max, c.x_max);
        EXPECT_EQ(c.table.scale, c.scale);
        ASSERT_NE(c.table.table, nullptr);
    }
    // The float nearest 300/1199, and one ulp above the float nearest 2 pi/999.
    EXPECT_EQ(db2lin_table.step, static_cast<float>(300.0 / 1199.0));
    EXPECT_EQ(cos_table.step, std::nextafter(static_cast<float>(6.283185307179586 / 999.0), 1.0f));
}

TEST(LookupTable, Db2LinValues) {
    const Db2LinTable fresh;
    // A freshly built Db2LinTable must match the global one entry for entry, so building the table
    // is deterministic.
    for (int i = 0; i < fresh.n; ++i) ASSERT_EQ(fresh.table[i], db2lin_table.table[i]) << i;
    // Entries are 10 to the power 0.05 x, so the first one, at x = -300, is 10^-15.
    EXPECT_EQ(db2lin_table.table[0], powf(10.0f, -15.0f));
    EXPECT_NEAR(db2lin_table.table[1199], 1.000346f, 1e-6f);
    EXPECT_EQ(db2lin_table.table[1199], powf(10.0f, 0.05f * db2lin_table.x_max));
}

TEST(LookupTable, Db2LinClampedLookup) {
    const LookupTable& t = db2lin_table;
    struct Near {
        float db, expected, tolerance;
    };
    const Near near_cases[] = {
        {0.0f, 1.0000031f, 2e-7f},  // not exactly 1: the grid is accumulated
        {-6.0f, 0.50119f, 5e-6f},
        {-20.0f, 0.1f, 1e-4f},
    };
    // Each input maps to pos = (x − x_min) × scale and is interpolated between table[pos] and
    // table[pos + 1]. The results therefore land within float rounding of the true linear gains.
    for (const Near& c : near_cases) EXPECT_NEAR(t.lookup_clamped(c.db), c.expected, c.tolerance) << c.db;
    EXPECT_NE(t.lookup_clamped(0.0f), 1.0f);

    struct Held {
        float db;
        int32_t index;
    };
    const Held held_cases[] = {
        {-300.0f, 0}, {-300.2503f, 0}, {-1000.0f, 0},  // t <= -1: table[0] = 1e-15
        {0.0031f, 1199}, {6.0f, 1199},                 // from the last abscissa up
    };
    for (const Held& c : held_cases) EXPECT_EQ(t.lookup_clamped(c.db), t.table[c.index]) << c.db;
    EXPECT_EQ(t.table[0], 1.0e-15f);
}

TEST(LookupTable, ClampedLookupInterpolatesInSinglePrecision) {
    const LookupTable& t = db2lin_table;
    for (float x : {-123.4f, -0.1f, -299.99f, -55.5f}) {
        // The expected value is built with the same float steps the lookup is expected to take, so
        // equality checks the order of operations and not just closeness.
        const float pos = (x - t.x_min) * t.scale;
        const int32_t i = static_cast<int32_t>(pos);
        const float f = pos - static_cast<float>(i);
        EXPECT_EQ(t.lookup_clamped(x), f * t.table[i + 1] + (1.0f - f) * t.table[i]) << x;
    }
}

TEST(LookupTable, ClampedLookupExtrapolatesJustBelowTheGrid) {
    const LookupTable& t = db2lin_table;
    const float below = t.lookup_clamped(-300.1f);  // t is about -0.4
    EXPECT_LT(below, t.table[0]);
    EXPECT_GT(below, 0.0f);
    const float pos = (-300.1f - t.x_min) * t.scale;
    // Below the grid the fraction is the negative position itself, so the line through table[0]
    // and table[1] is extended rather than held.
    EXPECT_EQ(below, pos * t.table[1] + (1.0f - pos) * t.table[0]);
}

TEST(LookupTable, ClampedLookupBeyondIntegerRangeAndNaN) {
    const LookupTable& t = db2lin_table;
    // Inputs whose position would not fit an int32_t, and infinities, still hold the end values;
    // NaN goes to the first entry.
    EXPECT_EQ(t.lookup_clamped(3e9f), t.table[1199]);
    EXPECT_EQ(t.lookup_clamped(kInf), t.table[1199]);
    EXPECT_EQ(t.lookup_clamped(std::numeric_limits<float>::max()), t.table[1199]);
    EXPECT_EQ(t.lookup_clamped(-3e9f), t.table[0]);
    EXPECT_EQ(t.lookup_clamped(-kInf), t.table[0]);
    EXPECT_EQ(t.lookup_clamped(kNaN), t.table[0]);
}

TEST(LookupTable, CosAndSinShareOneGrid) {
    EXPECT_EQ(cos_table.table[0], 1.0f);
    EXPECT_EQ(sin_table.table[0], 0.0f);
    EXPECT_EQ(cos_table.table[999], 1.0f);  // cosf(6.2831922f)
    EXPECT_EQ(cos_table.n, sin_table.n);
    EXPECT_EQ(cos_table.x_min, sin_table.x_min);
    EXPECT_EQ(cos_table.step, sin_table.step);
    EXPECT_EQ(cos_table.x_max, sin_table.x_max);
    EXPECT_EQ(cos_table.scale, sin_table.scale);
    float x = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        // Values are compared against cosf and sinf at the accumulated abscissas, not at i × step.
        ASSERT_EQ(cos_table.table[i], cosf(x)) << i;
        ASSERT_EQ(sin_table.table[i], sinf(x)) << i;
        x = x + cos_table.step;
    }
    // A quarter period lands near table position 250.
    EXPECT_NEAR(sin_table.table[250], 1.0f, 1e-4f);
    // 250 × 0.0062894751 is about 1.5724, a little past π/2, hence the looser tolerance for cos.
    EXPECT_NEAR(cos_table.table[250], 0.0f, 1e-2f);
}

TEST(LookupTable, SoftClipValues) {
    const float* v = softclip_table.table;
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[300], 0.875f);
    EXPECT_EQ(v[599], 1.0f);
    EXPECT_EQ(v[600], 1.0f);
    for (int i = 0; i < 601; ++i) {
        // Entry i is 1 − (1 − x/3)³ at x = i × 0.005, so x/3 = i/600. At i = 300 this is 1 − 0.5³
        // = 0.875; at i = 599 the gap from 1 is below float resolution.
        const double u = 1.0 - i / 600.0;
        ASSERT_EQ(v[i], static_cast<float>(1.0 - u * u * u)) << i;
        if (i > 0) {
            ASSERT_GE(v[i], v[i - 1]) << i;
        }
    }
    // Slope 1 at the origin.
    EXPECT_NEAR(v[1] / 0.005f, 1.0f, 0.01f);
}

TEST(LookupTable, SoftClipLookup) {
    struct Case {
        float x;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f},   {1.5f, 0.875f}, {3.0f, 1.0f},  {2.999f, 1.0f},
        {1000.0f, 1.0f}, {kInf, 1.0f},  {-0.5f, 0.0f}, {kNaN, 0.0f},
    };
    // lookup holds the end values too: 3 and beyond give 1, while negatives and NaN give 0. The
    // input 1.5 falls exactly on entry 300.
    for (const Case& c : cases) EXPECT_EQ(softclip_table.lookup(c.x), c.expected) << c.x;
    // Between grid points: linear interpolation.
    const float t = 0.7512f * 200.0f;
    const int32_t i = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(i);
    const float* v = softclip_table.table;
    EXPECT_EQ(softclip_table.lookup(0.7512f), f * v[i + 1] + (1.0f - f) * v[i]);
    // The interpolated value must also be within 1e-5 of the exact curve evaluated in double.
    EXPECT_NEAR(softclip_table.lookup(0.7512f), 1.0 - std::pow(1.0 - 0.7512 / 3.0, 3), 1e-5);
}
