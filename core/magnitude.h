// Magnitudes of complex floats, the same values as std::abs gives, computed
// inline.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// For finite parts: the double square root of the sum of the squares, rounded
// to float. The squares of floats are exact in double, so this is one rounded
// sum, one rounded root and the rounding to float, which is what the C
// library's hypotf computes (glibc 2.35 and later); the tests check that the
// two agree. A non-finite result (non-finite part, or an overflow) is
// recomputed by std::abs, which alone knows that hypot(inf, NaN) is inf.
inline float complex_magnitude(std::complex<float> z) {
    const double re = z.real();
    const double im = z.imag();
    const float m = static_cast<float>(std::sqrt(re * re + im * im));
    return std::isfinite(m) ? m : std::abs(z);
}

// out[k] = complex_magnitude(z[k]) for k < n; returns true when every out[k]
// is finite. The first pass has no branch and works on two bins at a time
// where SSE2 is there: the same double operations, one bin per lane.
inline bool complex_magnitudes(const std::complex<float>* z, int32_t n, float* out) {
    int32_t k = 0;
#if defined(__SSE2__)
    const float* parts = reinterpret_cast<const float*>(z);  // re, im, re, im, ...
    for (; k + 2 <= n; k += 2) {
        const __m128 two = _mm_loadu_ps(parts + 2 * k);
        const __m128d first = _mm_cvtps_pd(two);                       // re0, im0
        const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(two, two));  // re1, im1
        const __m128d sq_first = _mm_mul_pd(first, first);
        const __m128d sq_second = _mm_mul_pd(second, second);
        const __m128d sum = _mm_add_pd(_mm_unpacklo_pd(sq_first, sq_second),   // re0^2 + im0^2,
                                       _mm_unpackhi_pd(sq_first, sq_second));  // re1^2 + im1^2
        _mm_storel_pi(reinterpret_cast<__m64*>(out + k), _mm_cvtpd_ps(_mm_sqrt_pd(sum)));
    }
#endif
    for (; k < n; ++k) {
        const double re = z[k].real();
        const double im = z[k].imag();
        out[k] = static_cast<float>(std::sqrt(re * re + im * im));
    }
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    int32_t non_finite = 0;
    for (k = 0; k < n; ++k) non_finite += !(std::fabs(out[k]) <= kFloatMax);
    if (non_finite == 0) return true;
    bool finite = true;
    for (k = 0; k < n; ++k) {
        if (!std::isfinite(out[k])) {
            out[k] = std::abs(z[k]);
            finite = finite && std::isfinite(out[k]);
        }
    }
    return finite;
}

// True when complex_magnitude(z[k]) is finite for every k < n, without
// computing most of them: parts below 2^126 in size give a magnitude below
// 2^127, so only the bins with a larger (or non-finite) part are computed.
inline bool complex_magnitudes_finite(const std::complex<float>* z, int32_t n) {
    constexpr float kSafePart = 8.5070592e37f;  // 2^126
    const float* parts = reinterpret_cast<const float*>(z);
    int32_t large = 0;
    for (int32_t i = 0; i < 2 * n; ++i) large += !(std::fabs(parts[i]) < kSafePart);
    if (large == 0) return true;
    for (int32_t k = 0; k < n; ++k) {
        if (!std::isfinite(complex_magnitude(z[k]))) return false;
    }
    return true;
}
