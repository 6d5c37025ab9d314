// Throughput of one forward + inverse real FFT pair through the plan managers,
// for the powers of two from 64 to 16384. Prints "N ns_per_pair" per line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "fft/fft.h"

using namespace tarnwell;

namespace {

double best_ns_per_pair(int n) {
    FloatBuffer in, back;
    ComplexBuffer spectrum;
    in.reset(n);
    back.reset(n);
    spectrum.reset(n / 2 + 1);
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < n; ++i) in.data[i] = dist(gen);
    in.len = n;

    // Enough pairs per batch for about 20 ms, then the best of 7 batches.
    const int pairs = std::max(20, static_cast<int>(2'000'000 / n));
    double best = 1e30;
    for (int batch = 0; batch < 8; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < pairs; ++i) {
            rfft(fft_forward_single, in, spectrum, n);
            irfft(fft_backward_single, spectrum, back);
        }
        const auto stop = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / pairs;
        if (batch > 0) best = std::min(best, ns);  // batch 0 builds the plans and warms up
    }
    return best;
}

}  // namespace

int main() {
    for (int n = 64; n <= 16384; n *= 2) std::printf("%d %.1f\n", n, best_ns_per_pair(n));
    return 0;
}
