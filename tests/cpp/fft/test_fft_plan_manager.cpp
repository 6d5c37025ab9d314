/*
 * Tests FFTPlanManager through the process-wide managers and one private manager. Each manager
 * caches one plan per size, and the two directions get separate plans. Sizes that are not powers
 * of two are refused, rfft and irfft check the direction, and the back end is initialised once
 * even under concurrent first use. The tests read the public plans map under the public mutex, as
 * the manager does. The managers live for the whole test process, so plans cached by one test
 * remain for the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <complex>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fft/fft.h"
#include "fft_test_signals.h"

using namespace tarnwell;

namespace {

template <class Plan>
bool has_plan(FFTPlanManager<Plan>& m, int n) {
    // Takes the manager's lock so reading plans doesn't race a thread that is building one.
    std::lock_guard<std::mutex> guard(m.mutex);
    return m.plans.count(n) == 1;
}

template <class Plan>
bool mutex_is_free(FFTPlanManager<Plan>& m) {
    // Succeeds only if no one holds the mutex; after an exception the manager must have released
    // it.
    if (!m.mutex.try_lock()) return false;
    m.mutex.unlock();
    return true;
}

}  // namespace

TEST(FFTPlanManager, OnePlanPerSizeAndDirection) {
    FFTPlanSingle* first = fft_forward_single.get_plan(512, true);
    EXPECT_EQ(fft_forward_single.get_plan(512, true), first);
    // For a size already cached, create_plan returns the cached plan instead of building a second
    // one.
    EXPECT_EQ(fft_forward_single.create_plan(512, true), first);
    EXPECT_TRUE(first->forward);
    EXPECT_EQ(first->size, 512);
    FFTPlanSingle* backward = fft_backward_single.get_plan(512, true);
    EXPECT_NE(backward, first);
    EXPECT_FALSE(backward->forward);
    EXPECT_EQ(backward->size, 512);
    // rfft uses the cached plan rather than building another one.
    FloatBuffer in;
    fft_test::fill(in, fft_test::noise(512, 1u), 512);
    ComplexBuffer out;
    out.reset(257);
    rfft(fft_forward_single, in, out, 512);
    // The guard is held to the end of the test so the map is read under the manager's lock.
    std::lock_guard<std::mutex> guard(fft_forward_single.mutex);
    EXPECT_EQ(fft_forward_single.plans.at(512), first);
}

TEST(FFTPlanManager, WrongDirectionThrowsAfterLookupAndLeavesOutUnchanged) {
    const int n = 1 << 13;
    ComplexBuffer spectrum;
    spectrum.reset(n / 2 + 1);
    // len 3 and the marker in data[0] reveal any write by the failing call.
    spectrum.len = 3;
    spectrum.data[0] = {1.0f, 2.0f};
    FloatBuffer in;
    fft_test::fill(in, fft_test::noise(n, 2u), n);
    try {
        rfft(fft_backward_single, in, spectrum, n);
        FAIL() << "rfft on a backward manager did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "A backward IDFT FFTPlan cannot compute the forward DFT");
    }
    EXPECT_EQ(spectrum.len, 3);
    EXPECT_EQ(spectrum.data[0], std::complex<float>(1.0f, 2.0f));
    // The plan for n was looked up, and cached, before the direction was checked.
    EXPECT_TRUE(has_plan(fft_backward_single, n));
    EXPECT_TRUE(mutex_is_free(fft_backward_single));

    spectrum.len = n / 2 + 1;
    FloatBuffer out;
    out.reset(n);
    out.len = 4;
    out.data[0] = 42.0f;
    try {
        irfft(fft_forward_single, spectrum, out);
        FAIL() << "irfft on a forward manager did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "A forward DFT FFTPlan cannot compute the backward IDFT");
    }
    EXPECT_EQ(out.len, 4);
    EXPECT_EQ(out.data[0], 42.0f);
    EXPECT_TRUE(has_plan(fft_forward_single, n));
    EXPECT_TRUE(mutex_is_free(fft_forward_single));
}

TEST(FFTPlanManager, SizesThatAreNotPowersOfTwoAreRefused) {
    // 1 (that is, 2^0) is refused too, as are 0, negatives, INT_MIN and INT_MAX.
    for (int n : {0, 1, -2, -1024, 3, 6, 640, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_THROW(fft_forward_single.create_plan(n, true), std::invalid_argument);
        EXPECT_THROW(fft_backward_single.get_plan(n, true), std::invalid_argument);
        EXPECT_FALSE(has_plan(fft_forward_single, n));
        EXPECT_FALSE(has_plan(fft_backward_single, n));
        EXPECT_TRUE(mutex_is_free(fft_forward_single));
    }
    // irfft of 1 bin (N = 0) and of 4 bins (N = 6).
    for (int bins : {1, 4}) {
        ComplexBuffer in;
        in.reset(bins);
        in.len = bins;
        FloatBuffer out;
        out.reset(8);
        EXPECT_THROW(irfft(fft_backward_single, in, out), std::invalid_argument);
        // The refusal leaves out with len 0, as reset made it.
        EXPECT_EQ(out.len, 0);
    }
}

TEST(FFTPlanManager, DoubleManagersStartEmptyAndBuildWorkingPlans) {
    {
        std::lock_guard<std::mutex> guard(fft_forward_double.mutex);
        EXPECT_TRUE(fft_forward_double.plans.empty());
    }
    EXPECT_TRUE(fft_forward_double.forward);
    EXPECT_FALSE(fft_backward_double.forward);
    // A private manager, so the process-wide double managers stay empty.
    FFTPlanManager<FFTPlanDouble> manager(true);
    FFTPlanDouble* plan = manager.create_plan(8, true);
    ASSERT_EQ(plan->size, 8);
    for (int t = 0; t < 8; ++t) plan->input[t] = t == 1 ? 1.0 : 0.0;  // unit impulse at t = 1
    plan->run_forward(plan->input, plan->output);
    // The packed output of 8 points has bin 0 at [0] and bin 4 at [1], then real and imaginary
    // pairs for bins 1 to 3, so bin 2 sits at [4] and [5]. An impulse at t = 1 gives bin k =
    // e^{−iπk/4}.
    EXPECT_DOUBLE_EQ(plan->output[0], 1.0);   // bin 0
    EXPECT_DOUBLE_EQ(plan->output[1], -1.0);  // bin N/2
    EXPECT_NEAR(plan->output[4], 0.0, 1e-15);  // bin 2 = e^{-i pi/2} = (0, -1)
    EXPECT_NEAR(plan->output[5], -1.0, 1e-15);
}

TEST(FFTPlanManager, BackendInitialisedOnceUnderConcurrentFirstRequests) {
    const int threads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            // A barrier so that all the first requests race each other.
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            // Half the threads ask the forward manager, half the backward one, for distinct sizes.
            if (i % 2 == 0)
                fft_forward_single.create_plan(1 << (4 + i), true);
            else
                fft_backward_single.create_plan(1 << (4 + i), true);
        });
    }
    for (std::thread& t : pool) t.join();
    // The count covers the whole process, so it must stay 1 however many managers or threads built
    // plans before.
    EXPECT_EQ(fft_backend_init_count(), 1);
    // 2^15 is new to both managers, so these calls build plans without initialising the back end
    // again.
    fft_forward_single.create_plan(1 << 15, true);
    fft_backward_single.create_plan(1 << 15, true);
    EXPECT_EQ(fft_backend_init_count(), 1);
}
