/*
 * Tests the circular cross-correlation that the plan from fft_forward_single.get_plan computes
 * through xcorr. As the direct test spells out, lag j is the sum of a[(q + j) % n] * b[q]. Each
 * call takes the manager's mutex before get_plan and holds it while xcorr runs. The tests cover
 * lag zero as a dot product, agreement with a direct sum, a peak at the shift of a circularly
 * shifted copy, a prefix of the lags chosen by out_len, and bit equality with rfft, a product of
 * spectra and irfft.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "fft/fft.h"
#include "fft_test_signals.h"

using namespace tarnwell;

namespace {

// Full circular cross-correlation of a and b over n through the forward manager's plan.
std::vector<float> xcorr_all(const std::vector<float>& a, const std::vector<float>& b, int n) {
    // Inputs shorter than n keep their own len inside a buffer of capacity n.
    FloatBuffer fa, fb, out;
    fft_test::fill(fa, a, n);
    fft_test::fill(fb, b, n);
    out.reset(n);
    // The lock_guard holds the mutex until return, covering both get_plan and xcorr.
    std::lock_guard<std::mutex> guard(fft_forward_single.mutex);
    fft_forward_single.get_plan(n, false)->xcorr(fa, fb, out, n);
    EXPECT_EQ(out.len, n);
    // Copies out.len values, n after the check above.
    return std::vector<float>(out.data, out.data + out.len);
}

// max_element returns the first maximum, so ties resolve to the lowest lag.
int argmax(const std::vector<float>& v) { return int(std::max_element(v.begin(), v.end()) - v.begin()); }

}  // namespace

TEST(FFTXcorr, LagZeroIsTheDotProduct) {
    const int n = 256;
    const std::vector<float> a = fft_test::noise(200, 1u), b = fft_test::noise(150, 2u);
    double dot = 0.0;
    // The sum runs over b's 150 samples only: b is zero beyond them once filled to n.
    for (size_t q = 0; q < b.size(); ++q) dot += double(a[q]) * b[q];
    const std::vector<float> r = xcorr_all(a, b, n);
    // The tolerance scales with |a| * |b|, the bound that Cauchy–Schwarz puts on the dot product.
    EXPECT_NEAR(r[0], dot, 1e-4 * fft_test::norm2(a) * fft_test::norm2(b));
}

TEST(FFTXcorr, MatchesDirectCircularCorrelation) {
    const int n = 64;
    const std::vector<float> a = fft_test::noise(n, 3u), b = fft_test::noise(40, 4u);
    const std::vector<float> r = xcorr_all(a, b, n);
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        // a's index wraps modulo n. For j = 60 and q = 10 it uses a[6].
        for (int q = 0; q < int(b.size()); ++q) s += double(a[size_t((q + j) % n)]) * b[size_t(q)];
        // For n = 64 this allows 6.4e-4.
        EXPECT_NEAR(r[size_t(j)], s, 1e-5 * n) << "lag " << j;
    }
}

TEST(FFTXcorr, ShiftedCopyPeaksAtTheShift) {
    const int n = 512;
    const std::vector<float> b = fft_test::noise(n, 6u);
    struct Case { int shift; int peak; };
    // Since a[t] = b[t - shift], lag j sums b[q + j - shift] * b[q], which is largest at j = shift
    // mod n. A shift of -5 peaks at 507.
    for (Case c : {Case{0, 0}, Case{5, 5}, Case{37, 37}, Case{-5, n - 5}, Case{-100, n - 100}}) {
        SCOPED_TRACE(c.shift);
        std::vector<float> a(size_t(n), 0.0f);
        // In C++, % keeps the sign of the left operand, so n is added back before the second %.
        // For t = 0 and shift 5, -5 becomes 507.
        for (int t = 0; t < n; ++t) a[size_t(t)] = b[size_t(((t - c.shift) % n + n) % n)];
        EXPECT_EQ(argmax(xcorr_all(a, b, n)), c.peak);
    }
}

TEST(FFTXcorr, ReturnsTheFirstNLags) {
    const int n = 128;
    const std::vector<float> a = fft_test::noise(n, 8u), b = fft_test::noise(n, 9u);
    const std::vector<float> all = xcorr_all(a, b, n);
    FloatBuffer fa, fb, out;
    fft_test::fill(fa, a, n);
    fft_test::fill(fb, b, n);
    out.reset(n);
    std::lock_guard<std::mutex> guard(fft_forward_single.mutex);
    // An out_len of 10 must give the first 10 lags of the full run, bit for bit.
    fft_forward_single.get_plan(n, false)->xcorr(fa, fb, out, 10);
    ASSERT_EQ(out.len, 10);
    for (int j = 0; j < 10; ++j) EXPECT_EQ(out.data[j], all[size_t(j)]);
}

TEST(FFTXcorr, IsTheInverseOfAConjBInSinglePrecision) {
    // The same spectra through rfft, the product A * conj(B) formed bin by bin
    // in single precision (ar*br + ai*bi, br*ai - ar*bi), back through irfft.
    for (int n : {2, 4, 64, 1024}) {
        SCOPED_TRACE(n);
        const int half = n / 2;
        FloatBuffer fa, fb, lags, expected;
        fft_test::fill(fa, fft_test::noise(n, 21u), n);
        // b has one sample fewer than n, so its last input slot is zero-filled. For n = 2 it holds
        // a single sample.
        fft_test::fill(fb, fft_test::noise(n - 1, 22u), n);
        ComplexBuffer A, B, P;
        A.reset(half + 1);
        B.reset(half + 1);
        P.reset(half + 1);
        rfft(fft_forward_single, fa, A, n);
        rfft(fft_forward_single, fb, B, n);
        P.len = half + 1;
        // For real signals, bins 0 and n / 2 are real, so only their real parts are multiplied and
        // the imaginary part is set to 0.
        P.data[0] = {A.data[0].real() * B.data[0].real(), 0.0f};
        P.data[half] = {A.data[half].real() * B.data[half].real(), 0.0f};
        for (int k = 1; k < half; ++k) {
            const float ar = A.data[k].real(), ai = A.data[k].imag();
            const float br = B.data[k].real(), bi = B.data[k].imag();
            const float re = ar * br + ai * bi;
            const float im = br * ai - ar * bi;
            P.data[k] = {re, im};
        }
        expected.reset(n);
        irfft(fft_backward_single, P, expected);
        lags.reset(n);
        {
            std::lock_guard<std::mutex> guard(fft_forward_single.mutex);
            fft_forward_single.get_plan(n, false)->xcorr(fa, fb, lags, n);
        }
        ASSERT_EQ(lags.len, n);
        // Exact equality ties xcorr to this order of float operations, not just to the
        // mathematical result.
        for (int j = 0; j < n; ++j) EXPECT_EQ(lags.data[j], expected.data[j]) << "lag " << j;
    }
}
