// One-time initialisation of the IPP back end, shared by every plan manager.
#pragma once

namespace tarnwell {

// Runs ippInit exactly once per process, whichever thread or manager asks
// first; later calls return at once. Safe to call from any thread.
void init_fft_backend_once();

// Number of times the back-end initialisation has run in this process
// (0 before the first plan, 1 afterwards). For tests.
int fft_backend_init_count();

}  // namespace tarnwell
