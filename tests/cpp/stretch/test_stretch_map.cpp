#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "speech/stretch/stretch_map.h"
#include "speech/stretch/stretch_to_rate.h"

namespace {

void fill(FloatBuffer& b, const std::vector<float>& v) {
    b.reset(static_cast<int32_t>(v.size()));
    b.append(v.data(), static_cast<int32_t>(v.size()));
}

// A curve with its time map (the trapezoid of the rates), as the transform
// builds it, and a map reading them.
struct Mapped {
    FloatBuffer times, mapped, values;
    StretchMap map;

    Mapped(const std::vector<float>& ts, const std::vector<float>& vs, float beside_rate = 1.0f) {
        fill(times, ts);
        fill(values, vs);
        std::vector<float> m{ts[0] / stretch_to_rate(vs[0])};
        for (size_t i = 1; i < ts.size(); ++i)
            m.push_back(m.back() + (ts[i] - ts[i - 1]) / ((stretch_to_rate(vs[i - 1]) + stretch_to_rate(vs[i])) * 0.5f));
        fill(mapped, m);
        map.set(&times, &mapped, &values, beside_rate);
    }
};

}  // namespace

TEST(StretchMap, RateMovesLinearlyInOutputTimeBetweenPoints) {
    // Stretch 1 (rate 1/2) at 1 s, 0 (rate 1) at 3 s, 1 again at 3 s (a step)
    // and -1 (rate 2) at 5 s. tau output seconds into a segment of output
    // duration T with rates r0 and r1 have consumed
    // r0 tau + (r1 - r0) tau^2 / (2 T) seconds of its input.
    Mapped m({1.0f, 3.0f, 3.0f, 5.0f}, {1.0f, 0.0f, 1.0f, -1.0f});
    const float* map = m.mapped.data;
    auto consumed = [](double r0, double r1, double T, double tau) { return r0 * tau + (r1 - r0) * tau * tau / (2 * T); };
    const double T1 = map[1] - map[0], T3 = map[3] - map[2];
    struct Case { double input; double output; };
    const Case cases[] = {
        {0.0, 0.0},
        {0.5, 1.0},  // before the first point: its rate
        {1.0, map[0]},
        {1.0 + consumed(0.5, 1.0, T1, 0.25 * T1), map[0] + 0.25 * T1},
        {1.0 + consumed(0.5, 1.0, T1, 0.5 * T1), map[0] + 0.5 * T1},
        {3.0, map[1]},  // the step's two points share one output time
        {3.0 + consumed(0.5, 2.0, T3, 0.5 * T3), map[2] + 0.5 * T3},
        {3.0 + consumed(0.5, 2.0, T3, 0.9 * T3), map[2] + 0.9 * T3},
        {5.0, map[3]},
        {6.0, map[3] + 0.5},  // after the last point: its rate 2
    };
    for (const Case& c : cases) EXPECT_NEAR(m.map.output_time(c.input), c.output, 1e-5) << c.input;
}

class StretchMapRamp : public ::testing::TestWithParam<std::vector<float>> {};

TEST_P(StretchMapRamp, NeverRunsBackAndStaysWithinTheRatesOfItsEnds) {
    // A two-point ramp over [0, 2] s: every point lands on its mapped time, and
    // the output advances at a pace between the two ends' (1 / rate), so a
    // lengthening ramp never speeds up and no input moment goes behind another.
    const std::vector<float> v = GetParam();
    Mapped m({0.0f, 2.0f}, v);
    const double slow = 1.0 / std::fmin(stretch_to_rate(v[0]), stretch_to_rate(v[1]));
    const double fast = 1.0 / std::fmax(stretch_to_rate(v[0]), stretch_to_rate(v[1]));
    const double step = 0.001;
    double previous = m.map.output_time(0.0);
    EXPECT_EQ(previous, 0.0);
    for (int k = 1; k <= 2000; ++k) {
        const double now = m.map.output_time(k * step);
        const double pace = (now - previous) / step;
        ASSERT_GE(pace, fast * (1 - 1e-6)) << "input " << k * step;
        ASSERT_LE(pace, slow * (1 + 1e-6)) << "input " << k * step;
        previous = now;
    }
    EXPECT_NEAR(previous, m.mapped.data[1], 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Ramps, StretchMapRamp,
                         ::testing::Values(std::vector<float>{3.0f, 0.0f}, std::vector<float>{0.0f, 3.0f},
                                           std::vector<float>{1.0f, 0.0f}, std::vector<float>{2.0f, -1.0f},
                                           std::vector<float>{-0.5f, 2.0f}, std::vector<float>{1e30f, 0.0f},
                                           std::vector<float>{0.0f, -1e30f}));

TEST(StretchMap, ConstantStretchBesideTheCurveScalesEveryOutputTime) {
    Mapped alone({0.0f, 2.0f}, {3.0f, 0.0f});
    Mapped beside({0.0f, 2.0f}, {3.0f, 0.0f}, 0.5f);  // "tsf" 1 beside the curve
    for (double input : {0.0, 0.3, 1.5, 2.0, 2.7}) EXPECT_NEAR(beside.map.output_time(input), 2.0 * alone.map.output_time(input), 1e-9) << input;
}

TEST(StretchMap, ValuesVaryOnlyWhenTwoDiffer) {
    FloatBuffer v;
    struct Case { std::vector<float> values; bool vary; };
    const Case cases[] = {{{}, false}, {{0.5f}, false}, {{0.5f, 0.5f, 0.5f}, false}, {{0.5f, 0.5f, 0.25f}, true}};
    for (const Case& c : cases) {
        fill(v, c.values);
        EXPECT_EQ(values_vary(v), c.vary) << c.values.size();
    }
}
