/*
 * Checks build_time_map, which reads the stretch, pitch-ratio and F0 curves as time and value
 * buffer pairs and fills a Transform's time map and curve readers. A stretch curve's times become
 * output times through the mean rate of neighbouring points, and its reader then points at the
 * transform's own time_map and tsf_values buffers. Without a stretch, pitch-ratio and F0 curves
 * keep their times. When the pitch-ratio curve is given, the F0 reader is left empty. A curve
 * whose times and values differ in count is refused with an error that begins with that curve's
 * name.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "speech/stretch/time_map.h"
#include "speech/transform/transform.h"

namespace {

void fill(FloatBuffer& b, std::vector<float> v) {
    b.reset(static_cast<int32_t>(v.size()));
    for (float x : v) b.append(&x, 1);
}

std::vector<float> values(const FloatBuffer& b) { return std::vector<float>(b.data, b.data + b.len); }

// Holds the six buffers that build_time_map reads, passed as times then values for the stretch,
// pitch-ratio and F0 curves; a member left empty is a curve not given.
struct Curves {
    FloatBuffer tsfs_ts, tsfs_vs, psfs_ts, psfs_vs, set_f0s_ts, set_f0s_vs;
    void build(Transform& t) { build_time_map(tsfs_ts, tsfs_vs, psfs_ts, psfs_vs, set_f0s_ts, set_f0s_vs, t); }
};

}  // namespace

TEST(TimeMap, NoCurvesSetsNothing) {
    Curves c;
    Transform t;
    c.build(t);
    EXPECT_FALSE(t.tsf_curve.has_values());
    EXPECT_FALSE(t.psf_curve.has_values());
    EXPECT_FALSE(t.set_f0_curve.has_values());
}

TEST(TimeMap, StretchCurveMapsInputTimesToOutputTimes) {
    struct Case { std::vector<float> ts, vs, map; };
    // Each mapped time adds the segment's input length divided by the mean rate of its two ends;
    // in the last case 1 / 0.5 = 2 at the first point, then 2 + 1 / ((0.5 + 2) / 2) = 2.8.
    const Case cases[] = {
        {{0.5f, 1.0f}, {1.0f, 1.0f}, {1.0f, 2.0f}},     // rate 1/2 throughout
        {{0.5f}, {-1.0f}, {0.25f}},                      // rate 2
        {{0.0f, 2.0f}, {0.0f, 0.0f}, {0.0f, 2.0f}},      // no stretch
        {{1.0f, 2.0f}, {1.0f, -1.0f}, {2.0f, 2.8f}},     // mean rate (0.5 + 2)/2 over the segment
    };
    for (const Case& k : cases) {
        Curves c;
        fill(c.tsfs_ts, k.ts);
        fill(c.tsfs_vs, k.vs);
        Transform t;
        c.build(t);
        ASSERT_EQ(t.time_map.len, static_cast<int32_t>(k.map.size()));
        for (size_t i = 0; i < k.map.size(); ++i) EXPECT_NEAR(t.time_map.data[i], k.map[i], 1e-6f) << i;
        EXPECT_EQ(values(t.tsf_values), k.vs);
        EXPECT_TRUE(t.tsf_curve.has_values());
        // The reader points at buffers held by the transform itself, not at the caller's curve
        // buffers.
        EXPECT_EQ(t.tsf_curve.times, &t.time_map);
        EXPECT_EQ(t.tsf_curve.values, &t.tsf_values);
    }
}

TEST(TimeMap, PitchCurveWithStretchReadsAtOutputTimes) {
    Curves c;
    fill(c.tsfs_ts, {0.5f, 1.0f});
    fill(c.tsfs_vs, {1.0f, 1.0f});
    fill(c.psfs_ts, {7.0f, 8.0f});
    fill(c.psfs_vs, {1.5f, 0.8f});
    fill(c.set_f0s_ts, {0.0f, 1.0f});
    fill(c.set_f0s_vs, {100.0f, 200.0f});
    Transform t;
    c.build(t);
    // The expected pitch times are this stretch curve's mapped times {1, 2}, not the given 7 and
    // 8, and the F0 curve given alongside stays unset.
    EXPECT_EQ(values(t.psf_times), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(values(t.psf_values), (std::vector<float>{1.5f, 0.8f}));
    EXPECT_TRUE(t.psf_curve.has_values());
    EXPECT_FALSE(t.set_f0_curve.has_values());
}

TEST(TimeMap, CurvesWithoutStretchKeepTheirTimes) {
    {
        Curves c;
        fill(c.psfs_ts, {0.0f, 1.0f});
        fill(c.psfs_vs, {1.0f, 2.0f});
        fill(c.set_f0s_ts, {0.0f});
        fill(c.set_f0s_vs, {120.0f});
        Transform t;
        c.build(t);
        EXPECT_EQ(values(t.psf_times), (std::vector<float>{0.0f, 1.0f}));
        EXPECT_EQ(values(t.psf_values), (std::vector<float>{1.0f, 2.0f}));
        EXPECT_FALSE(t.set_f0_curve.has_values());
        EXPECT_FALSE(t.tsf_curve.has_values());
    }
    {
        Curves c;
        fill(c.set_f0s_ts, {0.0f, 0.5f});
        fill(c.set_f0s_vs, {120.0f, 150.0f});
        Transform t;
        c.build(t);
        EXPECT_EQ(values(t.set_f0_times), (std::vector<float>{0.0f, 0.5f}));
        EXPECT_EQ(values(t.set_f0_values), (std::vector<float>{120.0f, 150.0f}));
        EXPECT_TRUE(t.set_f0_curve.has_values());
        // Linear reading between points: 0.25 s lies halfway from 0 to 0.5 s, so 120 + 0.5 × 30 =
        // 135.
        EXPECT_NEAR(t.set_f0_curve.value_at(0.25), 135.0f, 1e-4f);
    }
}

TEST(TimeMap, UnpairedPointsAreRefused) {
    struct Case { const char* name; std::vector<float> tsfs_ts, tsfs_vs, psfs_ts, psfs_vs, f0_ts, f0_vs; };
    // In the last two cases the stretch curve is paired correctly, so the error must come from the
    // pitch or F0 curve that is named.
    const Case cases[] = {
        {"tsfs", {0.0f}, {1.0f, 2.0f}, {}, {}, {}, {}},
        {"tsfs", {}, {1.0f}, {}, {}, {}, {}},
        {"psfs", {}, {}, {0.0f, 1.0f}, {1.0f}, {}, {}},
        {"set_f0s", {}, {}, {}, {}, {0.0f}, {100.0f, 120.0f}},
        {"psfs", {0.0f, 1.0f}, {0.0f, 0.0f}, {0.0f}, {1.5f}, {}, {}},
        {"set_f0s", {0.0f}, {0.0f}, {}, {}, {0.0f, 1.0f}, {100.0f, 120.0f}},
    };
    for (const Case& k : cases) {
        Curves c;
        fill(c.tsfs_ts, k.tsfs_ts);
        fill(c.tsfs_vs, k.tsfs_vs);
        fill(c.psfs_ts, k.psfs_ts);
        fill(c.psfs_vs, k.psfs_vs);
        fill(c.set_f0s_ts, k.f0_ts);
        fill(c.set_f0s_vs, k.f0_vs);
        Transform t;
        try {
            c.build(t);
            ADD_FAILURE() << "no error for " << k.name;
        } catch (const std::invalid_argument& e) {
            // rfind at position 0 checks only that the message starts with the curve's name.
            EXPECT_EQ(std::string(e.what()).rfind(k.name, 0), 0u) << e.what();
        }
    }
}
