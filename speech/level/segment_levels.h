// Levels of a segment, measured for the ceilings of speech/level/ceilings.h:
// its peak, its peak weighted by a window, and its energy weighted by a
// window. The scans are vectorised.
#pragma once

#include <cstdint>

// Output: the largest |x[i]|, i < n (0 when n is 0; NaN when a sample is NaN,
// and then no ceiling acts).
float peak_level(const float* x, int32_t n);

// Output: the largest |x[i] * w[i]|, i < n (NaN when a product is NaN).
float weighted_peak_level(const float* x, const float* w, int32_t n);

// Output: the sum of (x[i] * w[i])^2, i < n, in single precision (sixteen
// running sums, i modulo 16, added pairwise at the end; NaN when a product is
// NaN).
float weighted_energy(const float* x, const float* w, int32_t n);
