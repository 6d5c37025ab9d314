// StretchMap: where each moment of the input lands in the output under a
// time-stretch curve whose value changes. Each curve point lands at its mapped
// output time; between two points the playback rate (input seconds per output
// second) moves linearly in output time from the rate of the segment's start
// to that of its end, which lands both ends exactly on their mapped times and
// never runs backwards. Before the first point the first rate holds, after
// the last point the last one. A constant stretch beside the curve multiplies
// every rate, so every output time is divided by its rate. It owns nothing: it
// points at buffers that its owner keeps alive.
#pragma once

#include <cstdint>

#include "core/buffer.h"

struct StretchMap {
    const FloatBuffer* input_times = nullptr;   // the curve's own times (s), non-decreasing
    const FloatBuffer* output_times = nullptr;  // output time (s) of each point
    const FloatBuffer* values = nullptr;        // stretch value of each point
    double constant_rate = 1.0;                 // rate of a constant stretch beside the curve
    int32_t index = 0;                          // segment cursor

    // Input: the three buffers, all of the same length (at least 1), and the
    // rate of a constant stretch beside the curve (1: none).
    // Output: the map points at them with its cursor at 0.
    void set(const FloatBuffer* curve_times, const FloatBuffer* mapped_times, const FloatBuffer* curve_values,
             float beside_rate = 1.0f);

    // Input: an input time in seconds (callers pass non-decreasing times).
    // Output: the output time in seconds at which that moment belongs.
    double output_time(double input_time);
};

// Output: true when the buffer holds two different values (a curve whose
// stretch changes over time), false for a constant or empty curve.
bool values_vary(const FloatBuffer& values);
