#include "speech/stretch/stretch_map.h"

#include <cmath>

#include "speech/stretch/stretch_to_rate.h"

void StretchMap::set(const FloatBuffer* curve_times, const FloatBuffer* mapped_times,
                     const FloatBuffer* curve_values, float beside_rate) {
    input_times = curve_times;
    output_times = mapped_times;
    values = curve_values;
    constant_rate = static_cast<double>(beside_rate);
    index = 0;
}

double StretchMap::output_time(double input_time) {
    const float* ts = input_times->data;
    const float* map = output_times->data;
    const float* vs = values->data;
    const int32_t last = input_times->len - 1;

    if (input_time <= static_cast<double>(ts[0]))
        return input_time / static_cast<double>(stretch_to_rate(vs[0])) / constant_rate;
    while (index < last && input_time > static_cast<double>(ts[index + 1])) ++index;
    if (index >= last) {
        const double rest = input_time - static_cast<double>(ts[last]);
        return (static_cast<double>(map[last]) + rest / static_cast<double>(stretch_to_rate(vs[last]))) /
               constant_rate;
    }
    const int32_t i = index;
    const double span = static_cast<double>(ts[i + 1]) - static_cast<double>(ts[i]);
    // A step (two points at one time) holds no input of its own.
    if (!(span > 0.0)) return static_cast<double>(map[i + 1]) / constant_rate;
    // With the rate r0 + (r1 - r0) x at the share x of the segment's output
    // duration, the share s of its input is consumed at
    // x = s (r0 + r1) / (r0 + sqrt((1 - s) r0^2 + s r1^2)), a form without
    // cancellation for any pair of positive rates. Only their ratio matters:
    // scaled to a largest rate of 1, their squares cannot underflow.
    const double s = std::fmin(std::fmax((input_time - static_cast<double>(ts[i])) / span, 0.0), 1.0);
    const double start_rate = stretch_to_rate(vs[i]);
    const double end_rate = stretch_to_rate(vs[i + 1]);
    const double largest = std::fmax(start_rate, end_rate);
    const double r0 = start_rate / largest;
    const double r1 = end_rate / largest;
    const double x = s * (r0 + r1) / (r0 + std::sqrt((1.0 - s) * r0 * r0 + s * r1 * r1));
    const double start = map[i];
    return (start + x * (static_cast<double>(map[i + 1]) - start)) / constant_rate;
}

bool values_vary(const FloatBuffer& values) {
    for (int32_t i = 1; i < values.len; ++i)
        if (values.data[i] != values.data[0]) return true;
    return false;
}
