/*
 * Computes magnitudes of complex floats. complex_magnitudes takes a vector first pass (AVX in
 * groups of four, else SSE2 in pairs), lets roots_plain finish the bins left over, then recomputes
 * any non-finite result with std::abs. Each way returns how many bins it wrote, and the next
 * starts there. complex_magnitudes_finite only answers whether every magnitude would be finite,
 * computing just the bins with large parts.
 */
#include "core/magnitude.h"

#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Enables the AVX way only on GCC-style x86 builds, which have the target attribute and
// __builtin_cpu_supports.
#define SDK_AVX_ROOTS 1
#endif

namespace magnitude_ways {

int32_t roots_plain(const std::complex<float>* z, int32_t n, float* out) {
    for (int32_t k = 0; k < n; ++k) {
        const double re = z[k].real();
        const double im = z[k].imag();
        out[k] = static_cast<float>(std::sqrt(re * re + im * im));
    }
    return n;
}

int32_t roots_sse2(const std::complex<float>* z, int32_t n, float* out) {
    int32_t k = 0;
#if defined(__SSE2__)
    const float* parts = reinterpret_cast<const float*>(z);  // re, im, re, im, ...
    // Works in pairs only; with an odd n the last bin is left for roots_plain, because k stops at
    // n - 1.
    for (; k + 2 <= n; k += 2) {
        const __m128 two = _mm_loadu_ps(parts + 2 * k);
        const __m128d first = _mm_cvtps_pd(two);                       // re0, im0
        const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(two, two));  // re1, im1
        const __m128d sq_first = _mm_mul_pd(first, first);
        const __m128d sq_second = _mm_mul_pd(second, second);
        // unpacklo gives (re0^2, re1^2) and unpackhi gives (im0^2, im1^2), so one add yields both
        // bins' sums in bin order.
        const __m128d sums = _mm_add_pd(_mm_unpacklo_pd(sq_first, sq_second),   // re0^2 + im0^2,
                                        _mm_unpackhi_pd(sq_first, sq_second));  // re1^2 + im1^2
        _mm_storel_pi(reinterpret_cast<__m64*>(out + k), _mm_cvtpd_ps(_mm_sqrt_pd(sums)));
    }
#else
    (void)z, (void)n, (void)out;
#endif
    // Stays 0 without SSE2, so the caller leaves every bin to roots_plain.
    return k;
}

#if defined(SDK_AVX_ROOTS)
// Compiled for AVX whatever the build's target; complex_magnitudes calls it
// only where the processor has AVX.
__attribute__((target("avx"))) static int32_t roots_avx_here(const std::complex<float>* z, int32_t n,
                                                             float* out) {
    const float* parts = reinterpret_cast<const float*>(z);
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256 four = _mm256_loadu_ps(parts + 2 * k);
        const __m256d first = _mm256_cvtps_pd(_mm256_castps256_ps128(four));    // re0, im0, re1, im1
        const __m256d second = _mm256_cvtps_pd(_mm256_extractf128_ps(four, 1));  // re2, im2, re3, im3
        // re^2 + im^2 of bins 0, 2, 1, 3: hadd adds neighbours, taking its lanes from each input in turn.
        const __m256d sums = _mm256_hadd_pd(_mm256_mul_pd(first, first), _mm256_mul_pd(second, second));
        const __m128 roots = _mm256_cvtpd_ps(_mm256_sqrt_pd(sums));
        _mm_storeu_ps(out + k, _mm_shuffle_ps(roots, roots, _MM_SHUFFLE(3, 1, 2, 0)));  // bins 0, 1, 2, 3
    }
    return k;
}
#endif

int32_t roots_avx(const std::complex<float>* z, int32_t n, float* out) {
#if defined(SDK_AVX_ROOTS)
    // Static, so the processor is queried once per process.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) return roots_avx_here(z, n, out);
#else
    (void)z, (void)n, (void)out;
#endif
    return 0;
}

}  // namespace magnitude_ways

bool complex_magnitudes(const std::complex<float>* z, int32_t n, float* out) {
    using namespace magnitude_ways;
    // With AVX and n = 7, AVX does 4 and roots_plain does 3. With n < 4 AVX returns 0, so SSE2 is
    // tried.
    int32_t done = roots_avx(z, n, out);
    if (done == 0) done = roots_sse2(z, n, out);
    roots_plain(z + done, n - done, out + done);

    constexpr float kFloatMax = std::numeric_limits<float>::max();
    int32_t non_finite = 0;
    // The negated comparison also counts NaN, since any comparison with NaN is false.
    for (int32_t k = 0; k < n; ++k) non_finite += !(std::fabs(out[k]) <= kFloatMax);
    if (non_finite == 0) return true;
    bool finite = true;
    for (int32_t k = 0; k < n; ++k) {
        if (!std::isfinite(out[k])) {
            out[k] = std::abs(z[k]);
            finite = finite && std::isfinite(out[k]);
        }
    }
    return finite;
}

bool complex_magnitudes_finite(const std::complex<float>* z, int32_t n) {
    constexpr float kSafePart = 8.5070592e37f;  // 2^126
    const float* parts = reinterpret_cast<const float*>(z);
    int32_t large = 0;
    // Counts parts of 2^126 or more, and NaN. Below that, re^2 + im^2 < 2^253, so the root stays
    // below 2^127.
    for (int32_t i = 0; i < 2 * n; ++i) large += !(std::fabs(parts[i]) < kSafePart);
    if (large == 0) return true;
    for (int32_t k = 0; k < n; ++k) {
        if (!std::isfinite(complex_magnitude(z[k]))) return false;
    }
    return true;
}
