/*
 * Checks the single-precision real FFT, rfft, and its inverse, irfft, against the direct
 * double-precision transforms in fft_test. The accuracy tests cover every power of two from 2 to
 * 65536, and the rest cover round trips, the exact size-two result, zero-filling of short input,
 * the imaginary parts irfft ignores and how out_len picks a prefix. Each output buffer is sized
 * with reset before the call because the transforms write into its data and set its len.
 * Tolerances come from tolerance(), which grows with log2 n and the signal's norm.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

#include "fft/fft.h"
#include "fft_test_signals.h"

using namespace tarnwell;

namespace {

// Allowed error of a single-precision FFT result: a few ulps per stage of log2 N, relative to the signal norm.
double tolerance(int n, double norm) { return 4.0 * FLT_EPSILON * std::log2(static_cast<double>(n)) * norm; }

// Doubling from 2 while n stays at most 65536 gives 16 sizes, 2 through 65536; the next step,
// 131072, ends the loop.
std::vector<int> all_sizes() {
    std::vector<int> sizes;
    for (int n = 2; n <= 65536; n *= 2) sizes.push_back(n);
    return sizes;
}

// The spectrum of n samples of seeded noise.
void noise_spectrum(int n, unsigned seed, ComplexBuffer& spectrum) {
    // fill leaves in.len at n, so the whole buffer holds signal.
    FloatBuffer in;
    fft_test::fill(in, fft_test::noise(n, seed), n);
    // n real samples give n / 2 + 1 bins, e.g. 17 for n = 32.
    spectrum.reset(n / 2 + 1);
    rfft(fft_forward_single, in, spectrum, n);
}

}  // namespace

TEST(FFTTransforms, RfftMatchesDirectDftForEveryPowerOfTwo) {
    for (int n : all_sizes()) {
        SCOPED_TRACE(n);
        // The seed depends on n, so each size gets its own noise.
        const std::vector<float> x = fft_test::noise(n, 17u + static_cast<uint32_t>(n));
        FloatBuffer in;
        fft_test::fill(in, x, n);
        ComplexBuffer out;
        out.reset(n / 2 + 1);
        rfft(fft_forward_single, in, out, n);
        ASSERT_EQ(out.len, n / 2 + 1);
        // A real signal's bins 0 and n / 2 are real. The imaginary parts must be exactly zero, not
        // just within tolerance.
        EXPECT_EQ(out.data[0].imag(), 0.0f);
        EXPECT_EQ(out.data[n / 2].imag(), 0.0f);
        const fft_test::Twiddles w(n);
        // For n = 1024, log2 n is 10, so the bound is 40 * FLT_EPSILON * |x|.
        const double tol = tolerance(n, fft_test::norm2(x));
        for (int k : fft_test::bins_to_check(n)) {
            const std::complex<double> expected = fft_test::dft_bin(x, n, k, w);
            const std::complex<double> got(out.data[k].real(), out.data[k].imag());
            ASSERT_LE(std::abs(got - expected), tol) << "bin " << k;
        }
    }
}

TEST(FFTTransforms, IrfftMatchesDirectInverseForEveryPowerOfTwo) {
    for (int n : all_sizes()) {
        SCOPED_TRACE(n);
        const int half = n / 2;
        // The imaginary parts of bins 0 and n / 2 are random too. idft_sample ignores them, so
        // irfft must as well for the samples to match.
        const std::vector<float> re = fft_test::noise(half + 1, 101u + static_cast<uint32_t>(n));
        const std::vector<float> im = fft_test::noise(half + 1, 202u + static_cast<uint32_t>(n));
        std::vector<std::complex<float>> X(static_cast<size_t>(half + 1));
        for (int k = 0; k <= half; ++k) X[static_cast<size_t>(k)] = {re[static_cast<size_t>(k)], im[static_cast<size_t>(k)]};
        ComplexBuffer in;
        in.reset(half + 1);
        for (int k = 0; k <= half; ++k) in.data[k] = X[static_cast<size_t>(k)];
        // Writing data directly does not set the length, so len is set by hand.
        in.len = half + 1;
        FloatBuffer out;
        out.reset(n);
        irfft(fft_backward_single, in, out);
        ASSERT_EQ(out.len, n);
        const fft_test::Twiddles w(n);
        // Norm of the exact result, from Parseval: |x|^2 = (|X0|^2 + |X_{N/2}|^2 + 2 sum |Xk|^2) / N.
        double energy = double(X[0].real()) * X[0].real() + double(X[size_t(half)].real()) * X[size_t(half)].real();
        // Bins 1 to half - 1 count twice because each stands for itself and its conjugate mirror.
        for (int k = 1; k < half; ++k) energy += 2.0 * std::norm(std::complex<double>(X[size_t(k)]));
        const double tol = tolerance(n, std::sqrt(energy / n));
        // bins_to_check(2n) yields values in [0, n]: every one of them while n is at most 512,
        // else a spread of them. Only t == n falls outside the output, and that is skipped.
        for (int t : fft_test::bins_to_check(2 * n)) {  // the same sampling pattern over [0, n]
            if (t >= n) continue;
            ASSERT_NEAR(out.data[t], fft_test::idft_sample(X, n, t, w), tol) << "sample " << t;
        }
    }
}

TEST(FFTTransforms, RoundTripReturnsTheSamples) {
    for (int n : {2, 16, 512, 8192}) {
        SCOPED_TRACE(n);
        const std::vector<float> x = fft_test::noise(n, 7u);
        FloatBuffer in, back;
        fft_test::fill(in, x, n);
        back.reset(n);
        ComplexBuffer spectrum;
        spectrum.reset(n / 2 + 1);
        rfft(fft_forward_single, in, spectrum, n);
        irfft(fft_backward_single, spectrum, back);
        ASSERT_EQ(back.len, n);
        // The norm is taken as 1.0 rather than the signal's, as every noise sample lies in [-1,
        // 1).
        const double tol = tolerance(n, 1.0);
        for (int t = 0; t < n; ++t) ASSERT_NEAR(back.data[t], x[size_t(t)], tol) << "sample " << t;
    }
}

// For x = {3, -1.5}: bin 0 is 3 + (-1.5) = 1.5 and bin 1 is 3 - (-1.5) = 4.5, both exactly
// representable and both real.
TEST(FFTTransforms, SizeTwoGivesSumAndDifference) {
    FloatBuffer in;
    fft_test::fill(in, {3.0f, -1.5f}, 2);
    ComplexBuffer out;
    out.reset(2);
    rfft(fft_forward_single, in, out, 2);
    ASSERT_EQ(out.len, 2);
    EXPECT_EQ(out.data[0], std::complex<float>(1.5f, 0.0f));
    EXPECT_EQ(out.data[1], std::complex<float>(4.5f, 0.0f));
}

// short_in holds 21 samples in a buffer of 64. Its spectrum must be bit-identical to that of the
// same samples padded with explicit zeros, so rfft must zero-fill up to n itself.
TEST(FFTTransforms, ShortInputIsZeroFilledAndLengthIsSetWhateverItWas) {
    const int n = 64;
    const std::vector<float> x = fft_test::noise(21, 5u);
    std::vector<float> padded(x);
    padded.resize(n, 0.0f);
    FloatBuffer short_in, full_in;
    fft_test::fill(short_in, x, n);
    fft_test::fill(full_in, padded, n);
    ComplexBuffer a, b;
    // The output length must come out as n / 2 + 1 = 33, whatever len held before.
    a.reset(n);  // larger than needed, with a stale length
    a.len = 50;
    b.reset(n / 2 + 1);
    // Leave garbage in the plan's input beyond the short signal first.
    rfft(fft_forward_single, full_in, b, n);
    // This call runs just after a full-length transform, so any input beyond 21 samples that rfft
    // failed to clear would change the result.
    rfft(fft_forward_single, short_in, a, n);
    EXPECT_EQ(a.len, n / 2 + 1);
    // b is computed again after the short transform, and the exact comparison needs bit equality.
    rfft(fft_forward_single, full_in, b, n);
    for (int k = 0; k <= n / 2; ++k) EXPECT_EQ(a.data[k], b.data[k]) << "bin " << k;
}

// Only the imaginary parts of bins 0 and n / 2 change, and the output must stay bit-identical.
TEST(FFTTransforms, IrfftIgnoresImaginaryPartsOfBinZeroAndNyquist) {
    const int n = 32;
    ComplexBuffer spectrum;
    noise_spectrum(n, 9u, spectrum);
    FloatBuffer plain, altered;
    plain.reset(n);
    altered.reset(n);
    irfft(fft_backward_single, spectrum, plain);
    spectrum.data[0].imag(123.0f);
    spectrum.data[n / 2].imag(-77.0f);
    irfft(fft_backward_single, spectrum, altered);
    for (int t = 0; t < n; ++t) EXPECT_EQ(plain.data[t], altered.data[t]) << "sample " << t;
}

// An out_len of -1 gives all n samples. 0, 1, 77 and n must give exactly that many leading
// samples, bit-equal to the full run.
TEST(FFTTransforms, IrfftOutLenSelectsTheFirstSamples) {
    const int n = 128;
    ComplexBuffer spectrum;
    noise_spectrum(n, 11u, spectrum);
    FloatBuffer full;
    full.reset(n);
    irfft(fft_backward_single, spectrum, full, -1);
    ASSERT_EQ(full.len, n);
    struct Case { int out_len; };
    for (Case c : {Case{0}, Case{1}, Case{77}, Case{n}}) {
        SCOPED_TRACE(c.out_len);
        FloatBuffer part;
        part.reset(n);
        // A stale length of 5, which irfft must overwrite with out_len.
        part.len = 5;
        irfft(fft_backward_single, spectrum, part, c.out_len);
        ASSERT_EQ(part.len, c.out_len);
        for (int t = 0; t < c.out_len; ++t) EXPECT_EQ(part.data[t], full.data[t]);
    }
}
