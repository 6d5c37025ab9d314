/*
 * Evaluates a piecewise-linear curve at non-decreasing times with a segment cursor that only moves
 * forward; only set rewinds it.
 */
#include "speech/stretch/curve.h"

#include <algorithm>

void Curve::set(FloatBuffer* curve_times, FloatBuffer* curve_values) {
    times = curve_times;
    values = curve_values;
    index = 0;
}

bool Curve::has_values() const {
    return times != nullptr && values != nullptr && times->len >= 1 && values->len >= 1;
}

float Curve::value_at(double t) {
    if (!has_values()) return 0.0f;
    const float* ts = times->data;
    const float* vs = values->data;
    // Points beyond the shorter buffer have no partner: never read them.
    const int32_t n = std::min(times->len, values->len);
    if (index == 0 && t <= static_cast<double>(ts[0])) return vs[0];
    const int32_t last = n - 1;
    if (t >= static_cast<double>(ts[last])) return vs[last];
    while (index + 1 < last && t > static_cast<double>(ts[index + 1])) ++index;
    if (index >= last) return vs[last];
    const float span = ts[index + 1] - ts[index];
    // For points (0 s, 2) and (2 s, 4) at t = 0.5, w = 0.25 and the value is 2.5.
    const float w = static_cast<float>((t - static_cast<double>(ts[index])) / static_cast<double>(span));
    return w * vs[index + 1] + (1.0f - w) * vs[index];
}
