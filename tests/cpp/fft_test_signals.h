// Test helpers for the FFT tests: deterministic signals and direct DFTs in double precision.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "core/buffer.h"

namespace fft_test {

// n uniform values in [-1, 1) from a fixed seed.
inline std::vector<float> noise(int n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) v = dist(gen);
    return x;
}

inline void fill(FloatBuffer& b, const std::vector<float>& x, int capacity) {
    b.reset(capacity);
    b.append(x.data(), static_cast<int32_t>(x.size()));
}

inline double norm2(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x) s += static_cast<double>(v) * v;
    return std::sqrt(s);
}

// Twiddles cos/sin(2 pi j / n) for j < n, so that every angle is reduced exactly.
struct Twiddles {
    std::vector<double> c, s;
    explicit Twiddles(int n) : c(static_cast<size_t>(n)), s(static_cast<size_t>(n)) {
        for (int j = 0; j < n; ++j) {
            const double a = 2.0 * M_PI * j / n;
            c[static_cast<size_t>(j)] = std::cos(a);
            s[static_cast<size_t>(j)] = std::sin(a);
        }
    }
};

// Bin k of the n-point DFT of x (zero-filled to n).
inline std::complex<double> dft_bin(const std::vector<float>& x, int n, int k, const Twiddles& w) {
    double re = 0.0, im = 0.0;
    for (size_t t = 0; t < x.size(); ++t) {
        const size_t j = static_cast<size_t>((static_cast<int64_t>(k) * static_cast<int64_t>(t)) % n);
        re += x[t] * w.c[j];
        im -= x[t] * w.s[j];
    }
    return {re, im};
}

// Sample t of the inverse DFT (scaled by 1/n) of the n/2+1 bins X of a real signal;
// the imaginary parts of bins 0 and n/2 play no part.
inline double idft_sample(const std::vector<std::complex<float>>& X, int n, int t, const Twiddles& w) {
    const int half = n / 2;
    double sum = X[0].real() + ((t % 2) ? -1.0 : 1.0) * X[static_cast<size_t>(half)].real();
    for (int k = 1; k < half; ++k) {
        const size_t j = static_cast<size_t>((static_cast<int64_t>(k) * t) % n);
        sum += 2.0 * (X[static_cast<size_t>(k)].real() * w.c[j] - X[static_cast<size_t>(k)].imag() * w.s[j]);
    }
    return sum / n;
}

// The bins to check for size n: all of them up to 1024, else 0, 1, n/2 - 1, n/2 and 60 spread ones.
inline std::vector<int> bins_to_check(int n) {
    std::vector<int> bins;
    const int half = n / 2;
    if (n <= 1024) {
        for (int k = 0; k <= half; ++k) bins.push_back(k);
        return bins;
    }
    bins = {0, 1, half - 1, half};
    for (int i = 1; i <= 60; ++i) bins.push_back(static_cast<int>((static_cast<int64_t>(i) * 7919) % half));
    return bins;
}

}  // namespace fft_test
