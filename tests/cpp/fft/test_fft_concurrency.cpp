/*
 * Checks that the process-wide FFT plan managers give bit-identical results when many threads use
 * them at once. Each Job owns the inputs and output buffers for one size and runs rfft, irfft and
 * a cross-correlation through a cached plan. Expected results are first computed on a single
 * thread. Then eight threads repeat every job fifteen times and compare the results byte for byte.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "fft/fft.h"
#include "fft_test_signals.h"

using namespace tarnwell;

namespace {

// rfft, irfft and xcorr of one size; results copied out of the buffers.
struct Results {
    std::vector<std::complex<float>> spectrum;
    std::vector<float> samples, lags;
};

struct Job {
    int n;
    FloatBuffer a, b, samples, lags;
    ComplexBuffer spectrum;

    explicit Job(int size) : n(size) {
        // Two different noise signals, seeded from n and n + 1, so a and b differ and each size
        // has its own inputs.
        fft_test::fill(a, fft_test::noise(n, uint32_t(n)), n);
        fft_test::fill(b, fft_test::noise(n - 3, uint32_t(n + 1)), n);
        samples.reset(n);
        lags.reset(n);
        spectrum.reset(n / 2 + 1);
    }

    Results run() {
        rfft(fft_forward_single, a, spectrum, n);
        irfft(fft_backward_single, spectrum, samples, n - 1);
        {
            // get_plan hands every caller of this manager the same plan for a size, so xcorr runs
            // under the manager's mutex.
            std::lock_guard<std::mutex> guard(fft_forward_single.mutex);
            fft_forward_single.get_plan(n, false)->xcorr(a, b, lags, n);
        }
        // The results are copied out because the next run overwrites the buffers.
        return {std::vector<std::complex<float>>(spectrum.data, spectrum.data + spectrum.len),
                std::vector<float>(samples.data, samples.data + samples.len),
                std::vector<float>(lags.data, lags.data + lags.len)};
    }
};

template <class T>
bool same_bits(const std::vector<T>& x, const std::vector<T>& y) {
    // memcmp compares raw bytes, so signed zeros and NaN encodings must match too.
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0;
}

}  // namespace

TEST(FFTConcurrency, ThreadsSharingTheManagersGetBitIdenticalResults) {
    const int sizes[] = {64, 256, 2048, 8192};
    std::vector<Results> expected;
    for (int n : sizes) expected.push_back(Job(n).run());

    const int threads = 8, rounds = 15;
    std::atomic<int> mismatches{0}, ready{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            std::vector<Job*> jobs;
            // Each thread builds its own Jobs, so only the managers and their plans are shared.
            for (int n : sizes) jobs.push_back(new Job(n));
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            for (int r = 0; r < rounds; ++r) {
                for (size_t j = 0; j < jobs.size(); ++j) {
                    // For example, thread 1 starts with size 256 and wraps round to 64 last.
                    const size_t k = (j + size_t(i)) % jobs.size();  // threads start on different sizes
                    const Results got = jobs[k]->run();
                    if (!same_bits(got.spectrum, expected[k].spectrum) || !same_bits(got.samples, expected[k].samples) ||
                        !same_bits(got.lags, expected[k].lags))
                        mismatches.fetch_add(1);
                }
            }
            for (Job* job : jobs) delete job;
        });
    }
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}
