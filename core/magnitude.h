// Magnitudes of complex floats, the same values as std::abs gives, without
// the call to hypotf.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>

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
// is finite. Several bins at a time where the processor allows (AVX or
// SSE2): the same double operations, one bin per lane.
bool complex_magnitudes(const std::complex<float>* z, int32_t n, float* out);

// The ways of complex_magnitudes' first pass, for the tests: each writes the
// rounded double root of re^2 + im^2 of the first bins of z, with no test for
// non-finite values, and returns how many it did (0 for a way the processor
// or the build does not have; roots_plain does all n).
namespace magnitude_ways {
int32_t roots_plain(const std::complex<float>* z, int32_t n, float* out);
int32_t roots_sse2(const std::complex<float>* z, int32_t n, float* out);  // pairs of bins
int32_t roots_avx(const std::complex<float>* z, int32_t n, float* out);   // groups of four
}  // namespace magnitude_ways

// True when complex_magnitude(z[k]) is finite for every k < n, without
// computing most of them: parts below 2^126 in size give a magnitude below
// 2^127, so only the bins with a larger (or non-finite) part are computed.
bool complex_magnitudes_finite(const std::complex<float>* z, int32_t n);
