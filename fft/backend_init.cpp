#include "fft/backend_init.h"

#include <ipp.h>

#include <atomic>
#include <mutex>

namespace tarnwell {

namespace {
// Both are constant-initialised, so they are ready before any load-time constructor.
std::once_flag backend_once;
std::atomic<int> backend_init_runs{0};
}  // namespace

void init_fft_backend_once() {
    std::call_once(backend_once, [] {
        ippInit();  // selects the code path for this processor; its status is not needed
        backend_init_runs.fetch_add(1, std::memory_order_relaxed);
    });
}

int fft_backend_init_count() { return backend_init_runs.load(std::memory_order_relaxed); }

}  // namespace tarnwell
