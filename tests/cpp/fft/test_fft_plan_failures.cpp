// Plans over stand-in back-end entry points that fail, to check that a plan the
// back end cannot build raises an exception and is never cached.
#include <gtest/gtest.h>

#include <ipp.h>

#include <mutex>
#include <new>
#include <stdexcept>

#include "fft/fft.h"

using namespace tarnwell;

namespace {

// Allocation entry point that always returns nullptr, as a failed allocation does.
Ipp32f* no_memory(int) { return nullptr; }
// Size query that always returns an FFT order error.
IppStatus refuse_order(int, int, IppHintAlgorithm, int*, int*, int*) { return ippStsFftOrderErr; }
// Spec initialisation that always returns the same error.
IppStatus refuse_init(IppsFFTSpec_R_32f**, int, int, IppHintAlgorithm, Ipp8u*, Ipp8u*) { return ippStsFftOrderErr; }

// Builds the IPP single-precision real plan from the given allocation, size-query and spec-setup
// entry points, keeping the library's forward and inverse transforms.
template <Ipp32f* (*Alloc)(int), IppStatus (*GetSize)(int, int, IppHintAlgorithm, int*, int*, int*),
          IppStatus (*Init)(IppsFFTSpec_R_32f**, int, int, IppHintAlgorithm, Ipp8u*, Ipp8u*)>
using PlanWith = FFTPlanIPPTemplate<float, IppsFFTSpec_R_32f, Ipp32f, Alloc, GetSize, Init, ippsFFTFwd_RToPerm_32f,
                                    ippsFFTInv_PermToR_32f>;

using NoMemoryPlan = PlanWith<no_memory, ippsFFTGetSize_R_32f, ippsFFTInit_R_32f>;
using RefusedSizePlan = PlanWith<ippsMalloc_32f, refuse_order, ippsFFTInit_R_32f>;
using RefusedInitPlan = PlanWith<ippsMalloc_32f, ippsFFTGetSize_R_32f, refuse_init>;

// Checks that a plan failing with Error is neither cached by its manager nor left half-built.
// create_plan and get_plan must throw, the map must stay empty and the mutex must be released, and
// a plan built directly must keep size -1 and no spec.
template <class Plan, class Error>
void expect_refused() {
    FFTPlanManager<Plan> manager(true);
    EXPECT_THROW(manager.create_plan(1024, true), Error);
    EXPECT_TRUE(manager.plans.empty());
    // try_lock succeeds only if create_plan released the mutex on the way out of the exception.
    EXPECT_TRUE(manager.mutex.try_lock());
    manager.mutex.unlock();
    EXPECT_THROW(manager.get_plan(1024, true), Error);
    EXPECT_TRUE(manager.plans.empty());
    // A plan whose build failed is marked unusable.
    Plan plan(true);
    EXPECT_THROW(plan.set_size(64), Error);
    EXPECT_EQ(plan.size, -1);
    EXPECT_EQ(plan.spec, nullptr);
}

}  // namespace

TEST(FFTPlanFailures, AllocationFailureThrowsBadAlloc) { expect_refused<NoMemoryPlan, std::bad_alloc>(); }

TEST(FFTPlanFailures, RefusedSizeQueryThrowsRuntimeError) {
    expect_refused<RefusedSizePlan, std::runtime_error>();
    RefusedSizePlan plan(true);
    try {
        plan.set_size(64);
    } catch (const std::runtime_error& e) {
        // A failed size query is reported as a std::runtime_error with this message.
        EXPECT_STREQ(e.what(), "FFT plan: the back end refused the transform size");
    }
}

TEST(FFTPlanFailures, RefusedSpecInitialisationThrowsRuntimeError) {
    expect_refused<RefusedInitPlan, std::runtime_error>();
    RefusedInitPlan plan(true);
    try {
        plan.set_size(64);
    } catch (const std::runtime_error& e) {
        // Likewise for a failed initialisation.
        EXPECT_STREQ(e.what(), "FFT plan: the back end could not initialise the transform");
    }
}

TEST(FFTPlanFailures, ResizingAWorkingPlanRebuildsIt) {
    FFTPlanSingle plan(true);
    plan.set_size(16);
    // A second set_size with the current size keeps the plan as built.
    plan.set_size(16);  // same size: nothing happens
    EXPECT_EQ(plan.size, 16);
    // Refused sizes leave the plan as it was.
    EXPECT_THROW(plan.set_size(-1), std::invalid_argument);
    // 12 is not a power of two.
    EXPECT_THROW(plan.set_size(12), std::invalid_argument);
    EXPECT_EQ(plan.size, 16);
    plan.set_size(4);
    ASSERT_EQ(plan.size, 4);
    const float x[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    plan.load_input(x, 4);
    // The forward result of 1, 2, 3, 4 is packed as bin 0, then bin N/2 = 1 − 2 + 3 − 4, then the
    // real and imaginary parts of bin 1 = (1 − 3) + i(4 − 2).
    plan.run_forward(plan.input, plan.output);
    EXPECT_EQ(plan.output[0], 10.0f);  // bin 0
    EXPECT_EQ(plan.output[1], -2.0f);  // bin 2
    EXPECT_EQ(plan.output[2], -2.0f);  // bin 1 = (-2, 2)
    EXPECT_EQ(plan.output[3], 2.0f);
}
