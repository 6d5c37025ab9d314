/*
 * Keeps only the frames with positive F0, picks the one at index count/2 with nth_element (the
 * upper middle for an even count) and truncates it to whole Hz.
 */
#include "speech/pitch/voiced_median_f0.h"

#include <algorithm>

bool voiced_median_f0(const std::vector<float>& f0_values, float* f0) {
    std::vector<float> voiced;
    voiced.reserve(f0_values.size());
    for (float v : f0_values)
        if (v > 0.0f) voiced.push_back(v);
    if (voiced.empty()) return false;
    const auto middle = voiced.begin() + static_cast<std::ptrdiff_t>(voiced.size() / 2);
    std::nth_element(voiced.begin(), middle, voiced.end());
    *f0 = static_cast<float>(static_cast<int>(*middle));
    return true;
}
