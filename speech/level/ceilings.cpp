/*
 * Scales a segment down to a ceiling set relative to an input peak or a reference energy, or
 * leaves it unchanged.
 */
#include "speech/level/ceilings.h"

#include <cmath>

bool apply_ceiling(float* x, int32_t n, float level, float input_peak, float ceiling) {
    const float limit = ceiling * input_peak;
    // The negated test also returns false when level or limit is NaN, so a NaN leaves x unchanged.
    if (!(level > limit)) return false;
    const float scale = limit / level;
    for (int32_t i = 0; i < n; ++i) x[i] *= scale;
    return true;
}

bool apply_energy_ceiling(float* x, int32_t n, float energy, float reference, float ceiling) {
    const float limit = ceiling * reference;
    if (!(energy > limit)) return false;
    // Energy grows with the square of amplitude, so the amplitude scale is a root: energy 4
    // against a limit of 1 scales by 0.5.
    const float scale = std::sqrt(limit / energy);
    for (int32_t i = 0; i < n; ++i) x[i] *= scale;
    return true;
}
