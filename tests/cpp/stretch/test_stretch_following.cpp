// Which stretch settings make the frame queue follow the tsfs curve's map, and
// where the curve readers take their values when a constant stretch stands
// beside the curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "speech/stretch/stretch_to_rate.h"
#include "speech/transform/transform.h"

namespace {

void fill(FloatBuffer& b, const std::vector<float>& v) {
    b.reset(static_cast<int32_t>(v.size()));
    b.append(v.data(), static_cast<int32_t>(v.size()));
}

std::vector<float> values(const FloatBuffer& b) { return std::vector<float>(b.data, b.data + b.len); }

}  // namespace

TEST(StretchFollowing, VaryingCurvesAndCurvesBesideAConstantStretchFollowTheMap) {
    // A constant curve alone, or beside a stretch of rate 1, keeps counting
    // repeats and drops as a constant stretch does.
    struct Case { std::vector<float> times, values; float tsf_rate; bool follows; };
    const Case cases[] = {
        {{}, {}, 1.0f, false},
        {{}, {}, 0.5f, false},
        {{0.0f, 1.0f}, {0.5f, 0.5f}, 1.0f, false},
        {{0.0f, 1.0f}, {0.5f, 0.5f}, 0.5f, true},
        {{0.0f}, {1.0f}, 1.5f, true},
        {{0.0f, 1.0f}, {0.5f, -0.5f}, 1.0f, true},
        {{0.0f, 1.0f}, {0.5f, -0.5f}, 2.0f, true},
    };
    for (const Case& c : cases) {
        TransformParams p(16000.0f);
        fill(p.tsfs_ts, c.times);
        fill(p.tsfs_vs, c.values);
        p.tsf_rate = c.tsf_rate;
        Transform t;
        t.setup(p);
        EXPECT_EQ(t.follow_stretch_map, c.follows) << c.times.size() << " points, tsf rate " << c.tsf_rate;
    }
}

TEST(StretchFollowing, CurveReadersTakeTheTimesWhereThePointsLand) {
    // Rate 1/2 by the curve puts its points at 1 s and 3 s; "tsf" 1 (rate
    // 1/2) beside it doubles both: the tsf and psf readers read 2 s and 6 s,
    // while the time map itself keeps the curve's own output times.
    for (const bool pitch : {true, false}) {
        TransformParams p(16000.0f);
        fill(p.tsfs_ts, {0.5f, 1.5f});
        fill(p.tsfs_vs, {1.0f, 1.0f});
        fill(pitch ? p.psfs_vs : p.set_f0s_vs, {1.2f, 0.8f});
        fill(pitch ? p.psfs_ts : p.set_f0s_ts, {0.0f, 9.0f});
        p.tsf_rate = 0.5f;
        Transform t;
        t.setup(p);
        const std::vector<float> landing{2.0f, 6.0f};
        EXPECT_EQ(values(t.time_map), (std::vector<float>{1.0f, 3.0f}));
        EXPECT_EQ(values(*t.tsf_curve.times), landing);
        EXPECT_EQ(values(pitch ? t.psf_times : t.set_f0_times), landing);
        Curve& reader = pitch ? t.psf_curve : t.set_f0_curve;
        EXPECT_NEAR(reader.value_at(4.0), 1.0f, 1e-6f);  // halfway between where the points land
    }
}

namespace {

struct RampCase {
    std::vector<float> times, values;
    float tsf_rate;
    bool only_lengthens;
};

// The index of the input frame taken by each call of the frame hook, over
// the given seconds (12 s: the first 4 s of input come out within them in
// every ramp below) of frames whose samples hold their own index; backlog is
// ts_bdi (2 s: room for the speed-ups), edit sets option members after the
// set-up.
std::vector<int> frames_taken(const RampCase& c, double seconds = 12.0, float backlog = 2.0f,
                              const std::function<void(Transform&)>& edit = {}) {
    TransformParams p(16000.0f);
    fill(p.tsfs_ts, c.times);
    fill(p.tsfs_vs, c.values);
    p.tsf_rate = c.tsf_rate;
    p.ts_bdi = backlog;
    p.ts_bdm = 20.0f;  // and for the slow-downs
    Transform t;
    t.setup(p);
    if (edit) edit(t);
    FloatBuffer frame;
    frame.reset(t.window.len);
    frame.len = t.window.len;
    std::vector<int> taken;
    for (int k = 0; k < static_cast<int>(seconds * 16000 / t.hop); ++k) {
        frame.fill(static_cast<float>(k + 1));
        t.process_frame(frame, t.processed, t.flags, int64_t{k} * t.hop);
        t.flags.first = false;
        if (!t.first_call) taken.push_back(static_cast<int>(t.fifo_frame.data[0]));
    }
    return taken;
}

}  // namespace

TEST(StretchFollowing, QueueNeverGoesBackAndALengtheningRampNeverSkipsAFrame) {
    const RampCase cases[] = {
        {{0.0f, 2.0f}, {3.0f, 0.0f}, 1.0f, true},  {{0.0f, 2.0f}, {0.0f, 3.0f}, 1.0f, true},
        {{0.0f, 4.0f}, {1.0f, 0.0f}, 1.0f, true},  {{0.0f, 2.0f}, {0.0f, 0.0f}, 0.5f, true},
        {{0.0f, 2.0f}, {2.0f, -1.0f}, 1.0f, false}, {{0.0f, 2.0f}, {-0.5f, 2.0f}, 1.0f, false},
        {{0.0f, 4.0f}, {0.0f, 1.0f}, 1.5f, false},
    };
    for (const RampCase& c : cases) {
        const std::vector<int> taken = frames_taken(c);
        ASSERT_GT(taken.back(), 400);  // past the first 4 s of input
        for (size_t i = 1; i < taken.size(); ++i) {
            const int step = taken[i] - taken[i - 1];
            ASSERT_GE(step, 0) << "values " << c.values[0] << " to " << c.values.back() << ", call " << i;
            if (c.only_lengthens) {
                ASSERT_LE(step, 1) << "values " << c.values[0] << " to " << c.values.back() << ", call " << i;
            }
        }
    }
}

TEST(StretchFollowing, RefillBesideAMapHoldsBackToItsTargetWhateverTheIncrement) {
    // A curve at 0 for its first 5 s, followed through its map, and a refill
    // below 40 queued frames: whatever the increment, the output is held back
    // until the queue holds 40 frames (39 behind the newest, which the queue
    // also holds, as it does without a map), never further, and each call's
    // work stays bounded: increments from 2^24 up, where adding 1 to a float
    // changes nothing, included. Without a map (a curve at 0 throughout) the
    // repeats stop when the queue is full.
    const RampCase followed{{0.0f, 5.0f, 6.0f}, {0.0f, 0.0f, 1.0f}, 1.0f, true};
    const RampCase counted{{0.0f}, {0.0f}, 1.0f, true};
    for (const float increment : {0.5f, 3.0f, 50.0f, 4194304.0f, 16777216.0f, 2e7f, 1e30f,
                                  std::numeric_limits<float>::infinity()}) {
        for (const RampCase* c : {&followed, &counted}) {
            int room = 0;
            const std::vector<int> taken = frames_taken(*c, 2.0, 0.0f, [&](Transform& t) {
                t.ts_ffb = increment;
                t.ts_bdt_frames = 40;
                room = t.fifo.max_frames;
            });
            const int most = c == &followed ? 39 : room;
            int held = 0;
            for (size_t k = 0; k < taken.size(); ++k) {
                held = static_cast<int>(k) + 1 - taken[k];
                ASSERT_LE(held, most) << "increment " << increment << ", call " << k;
                if (k > 0) {
                    ASSERT_GE(taken[k], taken[k - 1]) << "increment " << increment << ", call " << k;
                }
            }
            if (c == &followed) {
                EXPECT_EQ(held, 39) << "increment " << increment;
            }
        }
    }
}

TEST(StretchFollowing, RefillActsBesideEveryPairOfRatesThatCancel) {
    // A curve at v beside a constant stretch of -v: the stretch in force is 0
    // whatever the roundings of the two rates (0.27, 0.45 and 0.7 among the
    // values whose float rates do not multiply to exactly 1; three points so
    // that the curve is also read between points), so the refill holds the
    // output back to its target of 40 queued frames, as it does for v = 1.
    // A stretch of 0.001 beside the curve at 0 is not at rest: no hold-back.
    struct Case { float v; int held; };
    for (const Case& c : {Case{1.0f, 39}, Case{0.27f, 39}, Case{0.45f, 39}, Case{0.7f, 39}, Case{2.3f, 39},
                          Case{9.99f, 39}, Case{-0.7f, 39}, Case{-0.45f, 39}, Case{-3.33f, 39}}) {
        const RampCase rest{{0.0f, 3.0f, 6.0f}, {c.v, c.v, c.v}, stretch_to_rate(-c.v), true};
        const std::vector<int> taken = frames_taken(rest, 2.0, 0.0f, [](Transform& t) {
            t.ts_ffb = 1.0f;
            t.ts_bdt_frames = 40;
        });
        int held = 0;
        for (size_t k = 0; k < taken.size(); ++k) held = std::max(held, static_cast<int>(k) + 1 - taken[k]);
        EXPECT_EQ(held, c.held) << "curve at " << c.v << " beside tsf " << -c.v;
    }
    const RampCase moving{{0.0f, 3.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, stretch_to_rate(0.001f), true};
    const std::vector<int> taken = frames_taken(moving, 2.0, 0.0f, [](Transform& t) {
        t.ts_ffb = 1.0f;
        t.ts_bdt_frames = 40;
    });
    int held = 0;
    for (size_t k = 0; k < taken.size(); ++k) held = std::max(held, static_cast<int>(k) + 1 - taken[k]);
    EXPECT_LT(held, 5) << "a curve at 0 beside tsf 0.001";
}
