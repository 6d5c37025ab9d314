// Where the moments of the input land under a time-stretch curve whose value
// changes: a click train through run_transform, each click looked for near the
// output time that the curve's time map gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "speech/run_transform.h"

namespace {

constexpr float kFs = 16000.0f;
constexpr double kDuration = 4.0;
constexpr double kFirstClick = 0.1;
constexpr double kClickEvery = 0.2;

struct StretchCurve {
    const char* name;
    std::vector<float> times;
    std::vector<float> values;
};

// Output duration factor of a stretch value: 1 + x, or 1 / (1 - x) below 0.
double rate(double x) { return x > 0.0 ? 1.0 / (1.0 + x) : (x < 0.0 ? 1.0 - x : 1.0); }

// Output time of input time tau: each point at its mapped time; within a
// segment, the part so far divided by the mean of the rates at the
// segment's start and at tau.
double expected_output_time(const StretchCurve& c, double tau) {
    const size_t n = c.times.size();
    // Before the first point, the first value's rate holds throughout: value 1 gives rate 0.5, so
    // input 0.5 s maps to 1.0 s.
    if (tau <= c.times[0]) return tau / rate(c.values[0]);
    double mapped = c.times[0] / rate(c.values[0]);
    for (size_t i = 1; i < n; ++i) {
        const double t0 = c.times[i - 1], t1 = c.times[i];
        const double v0 = c.values[i - 1], v1 = c.values[i];
        if (tau <= t1) {
            // Within a segment the value is interpolated linearly at tau; a zero-length step takes
            // the later value.
            const double v = t1 > t0 ? v0 + (v1 - v0) * (tau - t0) / (t1 - t0) : v1;
            return mapped + (tau - t0) / ((rate(v0) + rate(v)) * 0.5);
        }
        // Example for "slow, then normal from 1 s" at input 2 s: 0 to 1 s at rate 0.5 adds 2 s,
        // the 1 ms step at mean rate 0.75 adds about 0.00133 s, and past the last point rate 1
        // adds 0.999 s, about 4.0003 s in all.
        mapped += (t1 - t0) / ((rate(v0) + rate(v1)) * 0.5);
    }
    // After the last point, its rate continues up to tau.
    return mapped + (tau - c.times[n - 1]) / rate(c.values[n - 1]);
}

// Low noise with a click every kClickEvery seconds.
void fill_click_train(FloatRing& r) {
    // 64000 samples: 4 s at 16 kHz.
    const int n = static_cast<int>(kDuration * kFs);
    std::mt19937 gen(7);
    std::normal_distribution<float> normal(0.0f, 0.001f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) v = normal(gen);
    // Clicks of 0.9 at 0.1, 0.3, ... 3.9 s, twenty in all, each one sample long, over noise seeded
    // with 7 so every run is the same.
    for (double c = kFirstClick; c < kDuration; c += kClickEvery) x[static_cast<size_t>(std::lround(c * kFs))] = 0.9f;
    r.reset(n);
    r.write(x.data(), n);
}

// Runs run_transform with only the tsfs curve, no options and no score, then copies the output
// ring's count samples out through at().
std::vector<float> stretch(const FloatRing& in, const StretchCurve& c) {
    FloatBuffer times, values;
    times.reset(static_cast<int32_t>(c.times.size()));
    times.append(c.times.data(), times.capacity);
    values.reset(static_cast<int32_t>(c.values.size()));
    values.append(c.values.data(), values.capacity);
    const CurveMap curves{{"tsfs_ts", &times}, {"tsfs_vs", &values}};
    FloatRing out;
    run_transform(in, out, nullptr, curves, {}, kFs);
    std::vector<float> y(static_cast<size_t>(out.count));
    for (int32_t i = 0; i < out.count; ++i) y[static_cast<size_t>(i)] = out.at(i);
    return y;
}

// Mean magnitude over 2.5 ms around each sample.
std::vector<float> envelope(const std::vector<float>& y) {
    // 40 samples (2.5 ms at 16 kHz) are summed and always divided by 40, so the envelope reads low
    // near the edges.
    const int half = 20;
    std::vector<float> env(y.size(), 0.0f);
    for (size_t i = 0; i < y.size(); ++i) {
        double sum = 0.0;
        for (int j = -half; j < half; ++j) {
            const long k = static_cast<long>(i) + j;
            if (k >= 0 && k < static_cast<long>(y.size())) sum += std::fabs(y[static_cast<size_t>(k)]);
        }
        env[i] = static_cast<float>(sum / (2 * half));
    }
    return env;
}

// Evenly spaced values with both ends included; points must be at least 2, since the step divides
// by points - 1.
std::vector<float> linear(float from, float to, int points) {
    std::vector<float> v;
    for (int i = 0; i < points; ++i) v.push_back(from + (to - from) * static_cast<float>(i) / (points - 1));
    return v;
}

// Times 0, 0.5, 1, ...; nine points span 0 to 4 s, the whole input.
std::vector<float> every_half_second(int points) {
    std::vector<float> t;
    for (int i = 0; i < points; ++i) t.push_back(0.5f * static_cast<float>(i));
    return t;
}

}  // namespace

TEST(StretchCurvePlacement, EveryClickLandsAtItsMappedTime) {
    // Steps are written as two points 1 ms apart; ramps use two or nine points, which must give
    // the same placement.
    const StretchCurve curves[] = {
        {"slow, then normal from 1 s", {0.0f, 1.0f, 1.001f}, {1.0f, 1.0f, 0.0f}},
        {"normal, then slow from 1 s", {0.0f, 1.0f, 1.001f}, {0.0f, 0.0f, 1.0f}},
        {"ramp from slow to normal, two points", {0.0f, 4.0f}, {1.0f, 0.0f}},
        {"ramp from slow to normal, nine points", every_half_second(9), linear(1.0f, 0.0f, 9)},
        {"ramp from normal to slow, nine points", every_half_second(9), linear(0.0f, 1.0f, 9)},
        {"normal, then fast from 1 s", {0.0f, 1.0f, 1.001f}, {0.0f, 0.0f, -0.5f}},
        {"ramp from normal to fast", {0.0f, 4.0f}, {0.0f, -0.5f}},
        {"ramp from slow to fast", {0.0f, 4.0f}, {1.0f, -0.5f}},
        {"fast, then slow from 2 s", {0.0f, 2.0f, 2.001f}, {-0.5f, -0.5f, 1.0f}},
    };
    FloatRing in;
    fill_click_train(in);
    const double tolerance = 0.012;  // about two hops of 5 ms
    // Each click is searched for within 400 samples (25 ms) either side of its expected place.
    const int window = static_cast<int>(0.025 * kFs);
    for (const StretchCurve& c : curves) {
        SCOPED_TRACE(c.name);
        const std::vector<float> y = stretch(in, c);
        const double end = expected_output_time(c, kDuration);
        // The output length must match the mapped end of the 4 s input to within one sample.
        EXPECT_NEAR(static_cast<double>(y.size()), end * kFs, 1.0);
        const std::vector<float> env = envelope(y);
        for (double click = kFirstClick; click < kDuration; click += kClickEvery) {
            const double at = expected_output_time(c, click);
            const long centre = std::lround(at * kFs);
            long best = -1;
            for (long i = std::max(centre - window, 0L); i < std::min(centre + window, static_cast<long>(y.size())); ++i)
                if (best < 0 || env[static_cast<size_t>(i)] > env[static_cast<size_t>(best)]) best = i;
            // best stays -1 only when the search window lies wholly outside the output.
            ASSERT_GE(best, 0) << "click of " << click << " s expected at " << at << " s";
            // A lone 0.9 click raises the 40-sample mean by 0.0225, while the noise alone averages
            // about 0.0008, so 0.003 separates a surviving click from noise.
            EXPECT_GT(env[static_cast<size_t>(best)], 0.003f) << "click of " << click << " s missing near " << at << " s";
            EXPECT_NEAR(best / static_cast<double>(kFs), at, tolerance) << "click of " << click << " s";
        }
    }
}
