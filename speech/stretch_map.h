// StretchMap: where each moment of the input lands in the output under a
// time-stretch curve whose value changes. Each curve point lands at its mapped
// output time; between two points a moment lands after the stretch so far
// divided by the mean of the rates at the segment's start and at that moment,
// the rule that also sets the transform's output length. Before the first
// point the first rate holds, after the last point the last one. It owns
// nothing: it points at buffers that its owner keeps alive.
#pragma once

#include <cstdint>

#include "core/buffer.h"

struct StretchMap {
    const FloatBuffer* input_times = nullptr;   // the curve's own times (s), ascending
    const FloatBuffer* output_times = nullptr;  // output time (s) of each point
    const FloatBuffer* values = nullptr;        // stretch value of each point
    int32_t index = 0;                          // segment cursor

    // Input: the three buffers, all of the same length (at least 1).
    // Output: the map points at them with its cursor at 0.
    void set(const FloatBuffer* curve_times, const FloatBuffer* mapped_times, const FloatBuffer* curve_values);

    // Input: an input time in seconds (callers pass non-decreasing times).
    // Output: the output time in seconds at which that moment belongs.
    double output_time(double input_time);
};

// Output: true when the buffer holds two different values (a curve whose
// stretch changes over time), false for a constant or empty curve.
bool values_vary(const FloatBuffer& values);
