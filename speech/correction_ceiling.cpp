#include "speech/correction_ceiling.h"

#include <algorithm>
#include <cmath>

float peak_level(const float* x, int32_t n) {
    float peak = 0.0f;
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

float weighted_peak_level(const float* x, const float* w, int32_t n) {
    float peak = 0.0f;
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(x[i] * w[i]));
    return peak;
}

bool apply_ceiling(float* x, int32_t n, float level, float input_peak, float ceiling) {
    const float limit = ceiling * input_peak;
    if (!(level > limit)) return false;
    const float scale = limit / level;
    for (int32_t i = 0; i < n; ++i) x[i] *= scale;
    return true;
}
