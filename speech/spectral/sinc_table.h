// SincTable: the windowed-sinc (raised-cosine) interpolation kernel of the
// transform's resampler, tabulated on a uniform grid over [0, half_width + 1].
#pragma once

#include <cstdint>
#include <memory>

#include "core/lookup_table.h"

struct SincTable : LookupTable {
    int32_t half_width = -1;  // a: half-width of the kernel in zero crossings
    float rolloff = -1.0f;    // r: roll-off of the raised-cosine pulse
    // slopes[i] = table[i + 1] - table[i], the step the interpolation scales.
    std::unique_ptr<float[]> slopes;

    // Input: none. Output: no table, half-width -1 and roll-off -1.
    SincTable() = default;

    // Input: half-width a and roll-off r. Output: n = 40(a + 1) samples of
    // sinc(x) cos(pi r x) / (1 - (2 r x)^2) for x from 0 in steps of
    // (a + 1)/(n - 1), replacing any previous table; a negative n (or one
    // beyond the 32-bit range) throws std::bad_array_new_length.
    void build(int32_t a, float r);

    // Input: d >= 0 with d * scale + 1 < n. Output: the kernel at d, linearly
    // interpolated between table points (no clamping).
    float lookup(float d) const {
        const float t = d * scale;
        const int32_t i = static_cast<int32_t>(t);
        return table[i] + (t - static_cast<float>(i)) * slopes[i];
    }
};
