// Curve: piecewise-linear reader of a curve given as points (time in seconds,
// value), with a cursor that only moves forward. It owns nothing: it points at
// a times and a values buffer that its owner keeps alive.
#pragma once

#include <cstdint>

#include "core/buffer.h"

struct Curve {
    FloatBuffer* times = nullptr;
    FloatBuffer* values = nullptr;
    int32_t index = 0;  // segment cursor

    // Input: the times (ascending) and values buffers. Output: the reader
    // points at them with its cursor at 0.
    void set(FloatBuffer* curve_times, FloatBuffer* curve_values);

    // Output: true when both buffers are set and hold at least one point.
    bool has_values() const;

    // Input: a time t in seconds (callers pass non-decreasing times).
    // Output: the first value before the first point, the last value at or
    // after the last point, else linear interpolation within the cursor's
    // segment (extrapolation when t lies before it). Only the first
    // min(times.len, values.len) points are read; 0 when there are none.
    float value_at(double t);
};
