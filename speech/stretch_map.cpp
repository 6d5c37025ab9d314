/*
 * Maps input times to output times under a curve whose stretch changes. set binds the three
 * buffers and rewinds the cursor. output_time only moves the cursor forward, so between set calls
 * the input times must not decrease. values_vary tells whether a curve changes at all.
 */
#include "speech/stretch_map.h"

#include "speech/stretch_to_rate.h"

void StretchMap::set(const FloatBuffer* curve_times, const FloatBuffer* mapped_times,
                     const FloatBuffer* curve_values) {
    input_times = curve_times;
    output_times = mapped_times;
    values = curve_values;
    index = 0;
}

double StretchMap::output_time(double input_time) {
    const float* ts = input_times->data;
    const float* map = output_times->data;
    const float* vs = values->data;
    const int32_t last = input_times->len - 1;

    // Up to the first point, the first rate holds from time 0: a value of 1 gives rate 0.5, so
    // input 2 s maps to 4 s.
    if (input_time <= static_cast<double>(ts[0])) return input_time / static_cast<double>(stretch_to_rate(vs[0]));
    while (index < last && input_time > static_cast<double>(ts[index + 1])) ++index;
    // Past the last point, the map continues from the last point's mapped time at the last rate.
    if (index >= last) {
        const double rest = input_time - static_cast<double>(ts[last]);
        return static_cast<double>(map[last]) + rest / static_cast<double>(stretch_to_rate(vs[last]));
    }
    const int32_t i = index;
    const double span = static_cast<double>(ts[i + 1]) - static_cast<double>(ts[i]);
    const double so_far = input_time - static_cast<double>(ts[i]);
    // A segment of no duration (two points at one time) reads its end value.
    const double w = span > 0.0 ? so_far / span : 1.0;
    const double value = static_cast<double>(vs[i]) + w * (static_cast<double>(vs[i + 1]) - static_cast<double>(vs[i]));
    // This averages the rate at the segment start with the rate of the value interpolated at
    // input_time.
    const double mean_rate =
        (static_cast<double>(stretch_to_rate(vs[i])) + static_cast<double>(stretch_to_rate(static_cast<float>(value)))) *
        0.5;
    return static_cast<double>(map[i]) + so_far / mean_rate;
}

// Each value is compared with the first, so a buffer of 0 or 1 values gives false.
bool values_vary(const FloatBuffer& values) {
    for (int32_t i = 1; i < values.len; ++i)
        if (values.data[i] != values.data[0]) return true;
    return false;
}
