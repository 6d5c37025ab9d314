// Where the moments of the input land under a time-stretch curve whose value
// changes, or any curve beside a constant stretch: tone bursts through
// run_transform, each looked for about the output time that the curve gives
// it, where it must keep its level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "speech/transform/run_transform.h"

namespace {

constexpr float kFs = 16000.0f;
constexpr double kDuration = 4.0;
constexpr double kFirstBurst = 0.1;
constexpr double kBurstEvery = 0.2;
constexpr double kBurstLength = 0.04;
constexpr double kTolerance = 0.012;  // about two hops of 5 ms
constexpr double kPi = 3.141592653589793;

struct StretchCase {
    const char* name;
    std::vector<float> times;
    std::vector<float> values;
    std::optional<float> tsf;  // the constant stretch beside the curve
};

void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

// Output duration factor of a stretch value: 1 + x, or 1 / (1 - x) below 0.
double rate(double x) { return x > 0.0 ? 1.0 / (1.0 + x) : (x < 0.0 ? 1.0 - x : 1.0); }

// Output time of input time u: the curve points at their mapped times (the
// trapezoid of the rates); between two points the rate moves linearly in
// output time from one point's to the next's, so that after tau of the
// segment's output time T, r0 tau + (r1 - r0) tau^2 / (2 T) of its input
// has passed; a constant stretch beside multiplies the rate.
double expected_output_time(const StretchCase& c, double u) {
    const double beside = c.tsf ? rate(*c.tsf) : 1.0;
    const size_t n = c.times.size();
    if (u <= c.times[0]) return u / rate(c.values[0]) / beside;
    double mapped = c.times[0] / rate(c.values[0]);
    for (size_t i = 1; i < n; ++i) {
        const double r0 = rate(c.values[i - 1]), r1 = rate(c.values[i]);
        const double span = c.times[i] - c.times[i - 1];
        const double T = span / ((r0 + r1) * 0.5);
        if (u <= c.times[i]) {
            // Bisection on the consumed input, which grows with tau.
            double lo = 0.0, hi = T;
            for (int k = 0; k < 60; ++k) {
                const double tau = 0.5 * (lo + hi);
                (r0 * tau + (r1 - r0) * tau * tau / (2 * T) < u - c.times[i - 1] ? lo : hi) = tau;
            }
            return (mapped + lo) / beside;
        }
        mapped += T;
    }
    return (mapped + (u - c.times[n - 1]) / rate(c.values[n - 1])) / beside;
}

std::vector<double> burst_centres(double first = kFirstBurst, double every = kBurstEvery) {
    std::vector<double> c;
    for (int k = 0; first + k * every < kDuration - 0.05; ++k) c.push_back(first + k * every);
    return c;
}

// Low noise with a 1 kHz burst of 40 ms (5 ms ramps) at each centre, burst k
// of amplitude amplitudes[k % amplitudes.size()].
void fill_burst_train(FloatRing& r, const std::vector<double>& centres, const std::vector<double>& amplitudes) {
    const int n = static_cast<int>(kDuration * kFs);
    std::mt19937 gen(7);
    std::normal_distribution<double> normal(0.0, 0.001);
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x) v = normal(gen);
    const int len = static_cast<int>(kBurstLength * kFs);
    for (size_t k = 0; k < centres.size(); ++k) {
        const double amplitude = amplitudes[k % amplitudes.size()];
        const int start = static_cast<int>(std::lround(centres[k] * kFs)) - len / 2;
        for (int i = 0; i < len; ++i) {
            const double ramp = std::min({1.0, i / (0.005 * kFs), (len - 1 - i) / (0.005 * kFs)});
            x[static_cast<size_t>(start + i)] += amplitude * ramp * std::sin(2 * kPi * 1000.0 * i / kFs);
        }
    }
    r.reset(n);
    for (double v : x) {
        const float f = static_cast<float>(v);
        r.write(&f, 1);
    }
}

// The burst train (amplitude 0.5 every 0.2 s), made once for all cases.
const FloatRing& burst_train() {
    static FloatRing r;
    if (r.count == 0) fill_burst_train(r, burst_centres(), {0.5});
    return r;
}

// Bursts whose amplitude names them: every 0.25 s from 0.125 s, amplitudes
// 0.15, 0.3 and 0.6 in turn, so that a burst in its neighbour's place, or
// two places on, shows by its level.
const std::vector<double> kNamedAmplitudes{0.15, 0.3, 0.6};

const FloatRing& named_burst_train() {
    static FloatRing r;
    if (r.count == 0) fill_burst_train(r, burst_centres(0.125, 0.25), kNamedAmplitudes);
    return r;
}

// The output of run_transform with a tsfs curve (none when times is empty)
// and options.
std::vector<float> stretch(const FloatRing& in, const std::vector<float>& curve_times,
                           const std::vector<float>& curve_values, const OptionMap& options) {
    FloatBuffer times, values;
    times.reset(static_cast<int32_t>(curve_times.size()));
    times.append(curve_times.data(), times.capacity);
    values.reset(static_cast<int32_t>(curve_values.size()));
    values.append(curve_values.data(), values.capacity);
    CurveMap curves;
    if (!curve_times.empty()) curves = CurveMap{{"tsfs_ts", &times}, {"tsfs_vs", &values}};
    FloatRing out;
    run_transform(in, out, nullptr, curves, options, kFs);
    std::vector<float> y(static_cast<size_t>(out.count));
    for (int32_t i = 0; i < out.count; ++i) y[static_cast<size_t>(i)] = out.at(i);
    return y;
}

std::vector<float> stretch(const FloatRing& in, const StretchCase& c) {
    OptionMap options;
    if (c.tsf) options["tsf"] = std::to_string(*c.tsf);
    return stretch(in, c.times, c.values, options);
}

// RMS over 5 ms around each sample.
std::vector<double> rms(const std::vector<float>& y) {
    const long half = 40, n = static_cast<long>(y.size());
    std::vector<double> sums(y.size() + 1, 0.0);
    for (size_t i = 0; i < y.size(); ++i) sums[i + 1] = sums[i] + static_cast<double>(y[i]) * y[i];
    std::vector<double> r(y.size());
    for (long i = 0; i < n; ++i)
        r[static_cast<size_t>(i)] =
            std::sqrt((sums[static_cast<size_t>(std::min(i + half, n))] - sums[static_cast<size_t>(std::max(i - half, 0L))]) /
                      (2 * half));
    return r;
}

std::vector<float> linear(float from, float to, int points) {
    std::vector<float> v;
    for (int i = 0; i < points; ++i) v.push_back(from + (to - from) * static_cast<float>(i) / (points - 1));
    return v;
}

std::vector<float> every_half_second(int points) {
    std::vector<float> t;
    for (int i = 0; i < points; ++i) t.push_back(0.5f * static_cast<float>(i));
    return t;
}

class StretchCurvePlacement : public ::testing::TestWithParam<StretchCase> {};

}  // namespace

TEST_P(StretchCurvePlacement, EveryBurstLandsAtItsMappedTimeWithItsLevel) {
    const StretchCase& c = GetParam();
    const FloatRing& in = burst_train();
    static const std::vector<double> in_rms = rms(std::vector<float>(in.data, in.data + in.count));
    const std::vector<float> y = stretch(in, c);
    EXPECT_NEAR(static_cast<double>(y.size()), expected_output_time(c, kDuration) * kFs, 2.0);

    const std::vector<double> env = rms(y);
    const std::vector<double> centres = burst_centres();
    std::vector<double> at;
    for (double u : centres) at.push_back(expected_output_time(c, u));
    double closest = kBurstEvery;  // output distance of the closest two bursts
    for (size_t k = 1; k < at.size(); ++k) closest = std::min(closest, at[k] - at[k - 1]);
    const long half = static_cast<long>(0.4 * closest * kFs);
    for (size_t k = 0; k < at.size(); ++k) {
        SCOPED_TRACE("burst of " + std::to_string(centres[k]) + " s, expected at " + std::to_string(at[k]) + " s");
        const long centre = std::lround(at[k] * kFs);
        const long lo = std::max(centre - half, 0L), hi = std::min(centre + half, static_cast<long>(y.size()));
        ASSERT_LT(lo, hi);
        const double level = in_rms[static_cast<size_t>(std::lround(centres[k] * kFs))];
        const double peak = *std::max_element(env.begin() + lo, env.begin() + hi);
        EXPECT_GT(peak, 0.7 * level);
        EXPECT_LT(peak, 1.3 * level);
        // Where the burst lies: the centre of the part above half its peak.
        double weight = 0.0, sum = 0.0;
        for (long i = lo; i < hi; ++i) {
            const double e = env[static_cast<size_t>(i)];
            if (e >= 0.5 * peak) {
                weight += e;
                sum += e * static_cast<double>(i);
            }
        }
        EXPECT_NEAR(sum / weight / kFs, at[k], kTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, StretchCurvePlacement,
    ::testing::Values(
        StretchCase{"slow, then normal from 1 s", {0.0f, 1.0f, 1.001f}, {1.0f, 1.0f, 0.0f}, {}},
        StretchCase{"normal, then slow from 1 s", {0.0f, 1.0f, 1.001f}, {0.0f, 0.0f, 1.0f}, {}},
        StretchCase{"step from slow to normal at 1 s", {0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {}},
        StretchCase{"ramp from slow to normal, nine points", every_half_second(9), linear(1.0f, 0.0f, 9), {}},
        StretchCase{"ramp from normal to slow, nine points", every_half_second(9), linear(0.0f, 1.0f, 9), {}},
        StretchCase{"normal, then fast from 1 s", {0.0f, 1.0f, 1.001f}, {0.0f, 0.0f, -0.5f}, {}},
        StretchCase{"ramp from normal to fast", {0.0f, 4.0f}, {0.0f, -0.5f}, {}},
        StretchCase{"ramp from slow to fast", {0.0f, 4.0f}, {1.0f, -0.5f}, {}},
        StretchCase{"fast, then slow from 2 s", {0.0f, 2.0f, 2.001f}, {-0.5f, -0.5f, 1.0f}, {}},
        StretchCase{"ramp 3 to 0", {0.0f, 2.0f}, {3.0f, 0.0f}, {}},
        StretchCase{"ramp 0 to 3", {0.0f, 2.0f}, {0.0f, 3.0f}, {}},
        StretchCase{"ramp 1 to 0", {0.0f, 4.0f}, {1.0f, 0.0f}, {}},
        StretchCase{"ramp 2 to -1", {0.0f, 2.0f}, {2.0f, -1.0f}, {}},
        StretchCase{"ramp -0.5 to 2", {0.0f, 2.0f}, {-0.5f, 2.0f}, {}},
        StretchCase{"tsf 1 beside a curve at 0", {0.0f, 2.0f}, {0.0f, 0.0f}, 1.0f},
        StretchCase{"tsf -0.5 beside a curve at 1", {0.0f}, {1.0f}, -0.5f},
        StretchCase{"tsf -0.5 beside a ramp 0 to 1", {0.0f, 4.0f}, {0.0f, 1.0f}, -0.5f},
        StretchCase{"tsf 1 beside a ramp 1 to -0.5", {0.0f, 2.0f}, {1.0f, -0.5f}, 1.0f}),
    [](const ::testing::TestParamInfo<StretchCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

namespace {

// One call: a tsfs curve (none when times is empty) and options.
struct Call {
    std::vector<float> times, values;
    OptionMap options;
};

struct ReferenceCase {
    const char* name;
    Call call;
    Call reference;  // a call without a map, or with a curve of the rate the call's frames follow
    size_t bursts;   // bursts the reference keeps
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

struct Burst {
    double centre;  // s: the centre of the part above half its peak
    int name;       // index of the amplitude that its level matches, -1 for none
};

// The bursts of an output: stretches whose 5 ms RMS reaches 0.05 (a third of
// the weakest burst's), each named by the amplitude its peak RMS lies within
// 20 % of.
std::vector<Burst> find_bursts(const std::vector<float>& y) {
    const std::vector<double> env = rms(y);
    std::vector<Burst> found;
    size_t i = 0;
    while (i < env.size()) {
        if (env[i] < 0.05) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < env.size() && env[end] >= 0.05) ++end;
        const double peak = *std::max_element(env.begin() + static_cast<long>(i), env.begin() + static_cast<long>(end));
        double weight = 0.0, sum = 0.0;
        for (size_t j = i; j < end; ++j) {
            if (env[j] >= 0.5 * peak) {
                weight += env[j];
                sum += env[j] * static_cast<double>(j);
            }
        }
        int name = -1;
        for (size_t k = 0; k < kNamedAmplitudes.size(); ++k) {
            const double level = kNamedAmplitudes[k] / std::sqrt(2.0);
            if (peak > level / 1.2 && peak < level * 1.2) name = static_cast<int>(k);
        }
        found.push_back({sum / weight / kFs, name});
        i = end;
    }
    return found;
}

class StretchBesideAMap : public ::testing::TestWithParam<ReferenceCase> {};

}  // namespace

TEST_P(StretchBesideAMap, EveryBurstLandsWhereItsReferencePutsIt) {
    const ReferenceCase& c = GetParam();
    const FloatRing& in = named_burst_train();
    const std::vector<float> y = stretch(in, c.call.times, c.call.values, c.call.options);
    const std::vector<float> ref = stretch(in, c.reference.times, c.reference.values, c.reference.options);
    EXPECT_EQ(y.size(), ref.size());
    const std::vector<Burst> expected = find_bursts(ref);
    const std::vector<Burst> got = find_bursts(y);
    ASSERT_EQ(expected.size(), c.bursts);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("burst " + std::to_string(k) + " of the reference, at " + std::to_string(expected[k].centre) + " s");
        EXPECT_NE(expected[k].name, -1);
        EXPECT_EQ(got[k].name, expected[k].name);
        EXPECT_NEAR(got[k].centre, expected[k].centre, kTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Marked, StretchBesideAMap,
    ::testing::Values(
        // Rates that cancel (a curve at 1 beside tsf -1) leave the stretch in
        // force at 0, so the refill acts as it does without any stretch: it
        // plays at its own stretch until the queue holds ts_bdt, 0.2 s.
        ReferenceCase{"refill 0.5 beside rates that cancel",
                      {{0.0f}, {1.0f}, {{"tsf", "-1"}, {"ts_bdt", "0.2"}, {"ts_ffb", "0.5"}}},
                      {{}, {}, {{"ts_bdt", "0.2"}, {"ts_ffb", "0.5"}}}, 15},
        ReferenceCase{"refill 1 beside rates that cancel",
                      {{0.0f}, {1.0f}, {{"tsf", "-1"}, {"ts_bdt", "0.2"}, {"ts_ffb", "1"}}},
                      {{}, {}, {{"ts_bdt", "0.2"}, {"ts_ffb", "1"}}}, 15},
        ReferenceCase{"refill 3 beside rates that cancel",
                      {{0.0f}, {1.0f}, {{"tsf", "-1"}, {"ts_bdt", "0.2"}, {"ts_ffb", "3"}}},
                      {{}, {}, {{"ts_bdt", "0.2"}, {"ts_ffb", "3"}}}, 15},
        // Rates that cancel only to within their roundings (0.7 and 0.45 give
        // float rates whose product is not exactly 1) are at rest too.
        ReferenceCase{"refill 1 beside a curve at 0.7 and tsf -0.7",
                      {{0.0f}, {0.7f}, {{"tsf", "-0.7"}, {"ts_bdt", "0.2"}, {"ts_ffb", "1"}}},
                      {{}, {}, {{"ts_bdt", "0.2"}, {"ts_ffb", "1"}}}, 15},
        ReferenceCase{"refill 1 beside a curve at -0.45 and tsf 0.45",
                      {{0.0f}, {-0.45f}, {{"tsf", "0.45"}, {"ts_bdt", "0.2"}, {"ts_ffb", "1"}}},
                      {{}, {}, {{"ts_bdt", "0.2"}, {"ts_ffb", "1"}}}, 15},
        // A larger increment builds the same backlog sooner: without a map
        // its repeats overshoot it by up to ts_ffb - 1 frames, beside a map
        // the hold-back stops at it, as ts_ffb 3 (which divides it) does.
        ReferenceCase{"refill 50 beside rates that cancel",
                      {{0.0f}, {1.0f}, {{"tsf", "-1"}, {"ts_bdt", "0.2"}, {"ts_ffb", "50"}}},
                      {{}, {}, {{"ts_bdt", "0.2"}, {"ts_ffb", "3"}}}, 15},
        // Beside tsf 0.001 the stretch in force is not 0: no refill, with or
        // without the curve at 0.
        ReferenceCase{"refill 3 beside a curve at 0 and tsf 0.001",
                      {{0.0f, 1.0f}, {0.0f, 0.0f}, {{"tsf", "0.001"}, {"ts_bdt", "0.2"}, {"ts_ffb", "3"}}},
                      {{}, {}, {{"tsf", "0.001"}, {"ts_bdt", "0.2"}, {"ts_ffb", "3"}}}, 16},
        ReferenceCase{"refill 50 beside a curve at 0 and tsf 0.001",
                      {{0.0f, 1.0f}, {0.0f, 0.0f}, {{"tsf", "0.001"}, {"ts_bdt", "0.2"}, {"ts_ffb", "50"}}},
                      {{}, {}, {{"tsf", "0.001"}, {"ts_bdt", "0.2"}, {"ts_ffb", "50"}}}, 16},
        ReferenceCase{"refill beside the no-op curve and tsf 1",
                      {{0.0f}, {0.0f}, {{"tsf", "1"}, {"ts_bdt", "0.5"}, {"ts_ffb", "1"}}},
                      {{}, {}, {{"tsf", "1"}, {"ts_bdt", "0.5"}, {"ts_ffb", "1"}}}, 16},
        // Rates that cancel cost what no stretch costs.
        ReferenceCase{"curve 999 beside tsf -999", {{0.0f}, {999.0f}, {{"tsf", "-999"}}}, {{}, {}, {}}, 16},
        // Every combined rate a slow-down (1.5 x 1/2): no backlog is kept from
        // the curve's own speed-up, also with the start latency kept.
        ReferenceCase{"speeding curve beside a slowing tsf, start kept",
                      {{0.0f, 2.0f}, {-0.5f, -0.5f}, {{"tsf", "1"}, {"ts_skip_start", "false"}}},
                      {{0.0f, 2.0f}, {1.0f / 3.0f, 1.0f / 3.0f}, {{"ts_skip_start", "false"}}}, 16},
        // A value whose rate would overflow single precision speeds through
        // its segments as the largest finite value does.
        ReferenceCase{"stretch value -FLT_MAX",
                      {{0.0f, 1.0f, 2.0f, 4.0f}, {0.0f, -3.4028235e38f, 0.0f, 0.0f}, {}},
                      {{0.0f, 1.0f, 2.0f, 4.0f}, {0.0f, -3.4e38f, 0.0f, 0.0f}, {}}, 8}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });
