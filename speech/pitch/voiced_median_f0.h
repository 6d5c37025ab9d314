// The one F0 that the transform's envelope uses when "es_order_cst_f0" is on:
// the median of the voiced frames of an F0 pre-pass.
#pragma once

#include <vector>

// Input: per-frame F0 values in Hz (0 or below = unvoiced).
// Output: true and *f0 = the voiced value at index count/2 of the ascending
// order (the upper middle value for an even count), truncated toward zero to
// whole Hz; false and *f0 unchanged when no frame is voiced.
bool voiced_median_f0(const std::vector<float>& f0_values, float* f0);
