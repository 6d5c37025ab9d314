// FFTPlanManager: a mutex-guarded cache of FFT plans of one direction, one
// plan per size, owned until the manager is destroyed.
// Lock order: the manager's mutex before a plan's mutex, never the reverse.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "fft/backend_init.h"
#include "fft/fft_size.h"

namespace tarnwell {

template <class Plan>
class FFTPlanManager {
public:
    bool forward;              // serves forward DFTs (true) or inverse DFTs (false)
    std::map<int, Plan*> plans;
    std::mutex mutex;          // guards plans and every use of the plans' sample arrays

    // Input: the direction. Output: an empty manager.
    explicit FFTPlanManager(bool is_forward) : forward(is_forward) {}
    FFTPlanManager(const FFTPlanManager&) = delete;
    FFTPlanManager& operator=(const FFTPlanManager&) = delete;

    virtual ~FFTPlanManager() {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto& entry : plans) delete entry.second;
        plans.clear();
    }

    // Returns the plan of size n, building and caching it on the first request.
    // Input: n, a power of two >= 2; lock true to take the mutex here, false
    // when the caller already holds it. Output: the cached plan.
    // Throws std::invalid_argument for any other n, and the plan's errors when
    // it cannot be built; a plan that fails to build is freed and not cached.
    Plan* create_plan(int n, bool lock) {
        std::unique_lock<std::mutex> guard(mutex, std::defer_lock);
        if (lock) guard.lock();
        const auto found = plans.find(n);
        if (found != plans.end()) return found->second;
        check_fft_size(n);
        std::unique_ptr<Plan> plan(new Plan(forward));
        init_fft_backend_once();
        plan->set_size(n);
        plans.emplace(n, plan.get());
        return plan.release();
    }

    // Returns the cached plan of size n, else create_plan(n, false).
    // Input and locking as create_plan. Output: the plan.
    Plan* get_plan(int n, bool lock) {
        std::unique_lock<std::mutex> guard(mutex, std::defer_lock);
        if (lock) guard.lock();
        const auto found = plans.find(n);
        if (found != plans.end()) return found->second;
        return create_plan(n, false);
    }
};

}  // namespace tarnwell
