/*
 * Samples the raised-cosine kernel into the inherited table through fill, then stores the
 * differences between neighbouring points so lookup interpolates with one multiply-add; table and
 * slopes are only set by build, so it must run before lookup.
 */
#include "speech/spectral/sinc_table.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace {

constexpr double kPi = 3.141592653589793;

// sin(v)/v with v = pi u rounded to single precision; 1 at u = 0.
float sinc_at(float u) {
    const float v = static_cast<float>(kPi * static_cast<double>(u));
    if (v == 0.0f) return 1.0f;
    return sinf(v) / v;
}

// Raised-cosine pulse of roll-off r at x.
float raised_cosine(float x, float r) {
    const float r2 = r + r;
    const float lim = 1.0f / r2;
    // At |x| = 1/(2r) the denominator 1 - (2rx)^2 is zero; the cosine over it tends to pi/4 there,
    // so the sinc value is scaled by that limit.
    if (std::fabs(x) == lim) return static_cast<float>(static_cast<double>(sinc_at(lim)) * 0.7853981633974483);
    const float p = static_cast<float>(std::cos(static_cast<double>(r) * kPi * static_cast<double>(x)) *
                                       static_cast<double>(sinc_at(x)));
    const float rx = r2 * x;
    const float q = rx * rx;
    return static_cast<float>(static_cast<double>(p) / (1.0 - static_cast<double>(q)));
}

}  // namespace

void SincTable::build(int32_t a, float r) {
    half_width = a;
    rolloff = r;
    // With a = 4 this gives 200 points covering [0, 5], spaced 5/199 apart.
    const int64_t count = int64_t{40} * (int64_t{a} + 1);
    if (count < 0 || count > std::numeric_limits<int32_t>::max()) throw std::bad_array_new_length();
    const int32_t points = static_cast<int32_t>(count);
    const float spacing = static_cast<float>(a + 1) / static_cast<float>(points - 1);
    fill(points, 0.0f, spacing, [r](float x) { return raised_cosine(x, r); });
    slopes = std::make_unique<float[]>(static_cast<size_t>(points > 1 ? points - 1 : 1));
    for (int32_t i = 0; i + 1 < points; ++i) slopes[i] = table[i + 1] - table[i];
}
