#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "speech/framing/ola_framer.h"
#include "speech/level/output_reach.h"
#include "speech/level/segment_levels.h"
#include "speech/transform/transform.h"

namespace {

// A set-up transform gives the framing: its window (zero outside the inner
// segment), inner offset and length, hop and configured output reach.
struct Framing {
    int32_t inner;
    int32_t hop;
};

void set_up(Transform& t, const Framing& f) {
    TransformParams params(16000.0f);
    params.timestep = f.hop;
    params.winlen_inner = f.inner;
    t.setup(params);
}

// An overlap-add engine with the transform's window whose every segment sits
// at the output ceiling c: the first (not equalised) at c throughout, each
// later one at c / reach, the largest its reach allows.
class SegmentsAtTheCeiling : public OLAFramer {
public:
    SegmentsAtTheCeiling(Transform& t, bool first_frame_at_t0, float c) : t_(t), c_(c) {
        FramerParams params{t.fs, t.window.len, t.hop, first_frame_at_t0, 0, 0};
        configure(params);
        window.assign(t.window);
        find_window_support();
    }

    void on_frame(const FloatBuffer&, FloatBuffer& processed, FrameFlags& flags, int64_t sample_counter) override {
        const int32_t offset = t_.inner_offset;
        const float* reach = flags.first ? nullptr : t_.output_reach.reach_of_frame(sample_counter / hop);
        processed.len = window.len;
        processed.fill(0.0f);
        for (int32_t i = 0; i < t_.inner_len; ++i) {
            const float x = flags.first ? c_ : c_ / reach[i];
            processed.data[offset + i] = x * window.data[offset + i];
        }
    }

private:
    Transform& t_;
    float c_;
};

const Framing kFramings[] = {
    {80, 80}, {81, 80}, {88, 80}, {100, 80}, {120, 80}, {159, 80}, {160, 80},
    {320, 80}, {441, 110}, {882, 220}, {320, 20}, {300, 7}, {2, 1},
};

}  // namespace

class OutputReachFraming : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// The output of segments that all sit at the ceiling reaches it and never
// exceeds it, from the stream's first sample on.
TEST_P(OutputReachFraming, SegmentsAtTheCeilingKeepTheOutputWithinIt) {
    const auto [index, at_t0] = GetParam();
    const Framing& f = kFramings[index];
    Transform t;
    set_up(t, f);
    const float c = 3.8f;
    SegmentsAtTheCeiling engine(t, at_t0, c);
    const int32_t n = t.window.len + 6 * f.inner + 4 * f.hop;
    FloatRing in, out;
    in.reset(n);
    in.write_zeros(n);
    out.reset(n + 1);
    engine.process(in, out);
    engine.flush(out);
    ASSERT_EQ(out.count, n);
    float largest = 0.0f;
    for (int32_t i = 0; i < out.count; ++i) {
        ASSERT_LE(out.at(i), c * 1.00001f) << "inner " << f.inner << ", hop " << f.hop << ", sample " << i;
        largest = std::max(largest, out.at(i));
    }
    EXPECT_GE(largest, 0.99f * c) << "inner " << f.inner << ", hop " << f.hop;
}

INSTANTIATE_TEST_SUITE_P(Framings, OutputReachFraming, ::testing::Combine(::testing::Range(0, 13), ::testing::Bool()));

// At the default framing (four overlapping segments, window sum about 2) a
// position brings about half its window to the output, and every position
// but the outermost may be lifted at least to c / (2 window), above what the
// band ceiling allows; the outermost take smaller parts.
TEST(OutputReach, DefaultFramingSharesAndReach) {
    Transform t;
    set_up(t, {320, 80});
    const OutputReach& r = t.output_reach;
    const float* w = t.window.data + t.inner_offset;
    for (int32_t i = 0; i < 320; ++i) {
        EXPECT_NEAR(r.share.data[i], w[i] / 2.0f, 0.01f * w[i]) << i;
        if (w[i] >= 1e-3f) {
            EXPECT_LE(r.reach.data[i], 2.0f * w[i] * 1.01f) << i;
        } else {
            EXPECT_GT(r.reach.data[i], 2.0f * w[i]) << i;
        }
    }
    for (int32_t first = 0; first < 80; ++first) {
        double shares = 0.0, parts = 0.0;
        for (int32_t i = first; i < 320; i += 80) {
            shares += r.share.data[i];
            parts += r.share.data[i] / r.reach.data[i];
        }
        EXPECT_NEAR(shares, 1.0, 1e-5) << first;
        EXPECT_NEAR(parts, 1.0, 1e-5) << first;
    }
}

// The shortcut through the window level gives the reach-weighted peak
// whenever that exceeds the limit, and nothing above the limit otherwise.
TEST(OutputReach, LevelFromTheWindowLevelAgreesWithTheScan) {
    for (const Framing& f : {Framing{320, 80}, Framing{441, 110}, Framing{100, 80}}) {
        Transform t;
        set_up(t, f);
        const float* w = t.window.data + t.inner_offset;
        std::mt19937 gen(11);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        std::vector<float> x(static_cast<size_t>(f.inner));
        for (int64_t frame : {int64_t{1}, int64_t{2}, int64_t{5}, int64_t{40}}) {
            for (int trial = 0; trial < 20; ++trial) {
                for (float& v : x) v = normal(gen);
                if (trial % 2 == 1) x[static_cast<size_t>(trial % 3)] *= 1000.0f;  // a lifted outermost sample
                const float scan = weighted_peak_level(x.data(), t.output_reach.reach_of_frame(frame), f.inner);
                const float window_level = weighted_peak_level(x.data(), w, f.inner);
                for (float limit : {0.5f * scan, 0.999f * scan, scan, 1.001f * scan, 3.0f * scan}) {
                    const float level = t.output_reach.level(x.data(), frame, window_level, limit);
                    if (scan > limit) {
                        EXPECT_EQ(level, scan) << f.inner << "/" << f.hop << ", frame " << frame;
                    } else {
                        EXPECT_LE(level, limit) << f.inner << "/" << f.hop << ", frame " << frame;
                    }
                }
            }
        }
    }
}
