/*
 * Computes a segment's peak, its window-weighted peak and its window-weighted energy over plain
 * loops that the scan attribute can vectorise.
 */
#include "speech/level/segment_levels.h"

#include <algorithm>

#include "core/float_scan.h"

SDK_SCAN_CLONES float peak_level(const float* x, int32_t n) {
    int32_t peak = 0;
    // Takes the maximum over the magnitudes' integer bit patterns and converts the winner back to
    // a float.
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, magnitude_bits(x[i]));
    return from_bits(peak);
}

SDK_SCAN_CLONES float weighted_peak_level(const float* x, const float* w, int32_t n) {
    int32_t peak = 0;
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, magnitude_bits(x[i] * w[i]));
    return from_bits(peak);
}

SDK_SCAN_CLONES float weighted_energy(const float* x, const float* w, int32_t n) {
    // Sixteen independent lane sums leave no dependency between neighbouring samples in the loop.
    constexpr int32_t kLanes = 16;
    float sums[kLanes] = {};
    int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (int32_t j = 0; j < kLanes; ++j) {
            const float v = x[i + j] * w[i + j];
            sums[j] += v * v;
        }
    }
    // The tail begins at a multiple of 16 with lane 0, so each sample i still goes to lane i mod
    // 16.
    for (int32_t j = 0; i < n; ++i, ++j) {
        const float v = x[i] * w[i];
        sums[j] += v * v;
    }
    // Folds the lanes in halves of width 8, 4, 2 and 1, so the sum ends up in sums[0].
    for (int32_t width = kLanes / 2; width > 0; width /= 2)
        for (int32_t j = 0; j < width; ++j) sums[j] += sums[j + width];
    return sums[0];
}
