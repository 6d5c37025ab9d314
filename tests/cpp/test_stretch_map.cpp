#include <gtest/gtest.h>

#include <vector>

#include "speech/stretch_map.h"

namespace {

void fill(FloatBuffer& b, const std::vector<float>& v) {
    b.reset(static_cast<int32_t>(v.size()));
    b.append(v.data(), static_cast<int32_t>(v.size()));
}

}  // namespace

TEST(StretchMap, PointsLandAtTheirMappedTimesAndSegmentsFollowTheMeanRate) {
    // Stretch 1 (rate 1/2) at 1 s, 0 (rate 1) at 3 s, 1 again at 3 s (a step)
    // and -1 (rate 2) at 5 s; the map by the trapezoid of the rates.
    FloatBuffer times, mapped, values;
    fill(times, {1.0f, 3.0f, 3.0f, 5.0f});
    fill(values, {1.0f, 0.0f, 1.0f, -1.0f});
    fill(mapped, {2.0f, 2.0f + 2.0f / 0.75f, 2.0f + 2.0f / 0.75f, 2.0f + 2.0f / 0.75f + 2.0f / 1.25f});
    StretchMap map;
    map.set(&times, &mapped, &values);
    struct Case { double input; double output; };
    const Case cases[] = {
        {0.0, 0.0},
        {0.5, 1.0},                             // before the first point: its rate
        {1.0, 2.0},
        {2.0, 2.0 + 1.0 / ((0.5 + 1.0 / 1.5) * 0.5)},  // stretch 0.5 halfway: rate 1/1.5
        {3.0, mapped.data[1]},                  // the step's two points share one output time
        {4.0, mapped.data[2] + 1.0 / ((0.5 + 1.0) * 0.5)},  // stretch 0 halfway: rate 1
        {5.0, mapped.data[3]},
        {6.0, mapped.data[3] + 0.5},            // after the last point: its rate 2
    };
    for (const Case& c : cases) EXPECT_NEAR(map.output_time(c.input), c.output, 1e-5) << c.input;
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
