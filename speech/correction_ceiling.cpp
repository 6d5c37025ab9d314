#include "speech/correction_ceiling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// |x| as its bit pattern: non-negative floats order as their bits do, so the
// largest magnitude is an integer maximum, which the compiler vectorises.
int32_t magnitude_bits(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits & 0x7fffffff;
}

float from_bits(int32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace

// The scans are compiled twice, for AVX2 and for the build's target, and the
// loader picks the one the processor runs.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define SDK_SCAN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SDK_SCAN_CLONES
#endif

SDK_SCAN_CLONES float peak_level(const float* x, int32_t n) {
    int32_t peak = 0;
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, magnitude_bits(x[i]));
    return from_bits(peak);
}

SDK_SCAN_CLONES float weighted_peak_level(const float* x, const float* w, int32_t n) {
    int32_t peak = 0;
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, magnitude_bits(x[i] * w[i]));
    return from_bits(peak);
}

bool apply_ceiling(float* x, int32_t n, float level, float input_peak, float ceiling) {
    const float limit = ceiling * input_peak;
    if (!(level > limit)) return false;
    const float scale = limit / level;
    for (int32_t i = 0; i < n; ++i) x[i] *= scale;
    return true;
}

SDK_SCAN_CLONES float weighted_energy(const float* x, const float* w, int32_t n) {
    constexpr int32_t kLanes = 16;
    float sums[kLanes] = {};
    int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (int32_t j = 0; j < kLanes; ++j) {
            const float v = x[i + j] * w[i + j];
            sums[j] += v * v;
        }
    }
    for (int32_t j = 0; i < n; ++i, ++j) {
        const float v = x[i] * w[i];
        sums[j] += v * v;
    }
    for (int32_t width = kLanes / 2; width > 0; width /= 2)
        for (int32_t j = 0; j < width; ++j) sums[j] += sums[j + width];
    return sums[0];
}

bool apply_energy_ceiling(float* x, int32_t n, float energy, float reference, float ceiling) {
    const float limit = ceiling * reference;
    if (!(energy > limit)) return false;
    const float scale = std::sqrt(limit / energy);
    for (int32_t i = 0; i < n; ++i) x[i] *= scale;
    return true;
}
