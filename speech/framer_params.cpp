#include "speech/framer_params.h"

#include <stdexcept>

int32_t samples_for_duration(float fs, double seconds) {
    return static_cast<int32_t>(static_cast<double>(fs) * seconds);
}

void check_sample_rate(float fs) {
    // Upper bound: the longest default window (40 ms) must fit in 32 bits.
    if (!(fs >= 0.0f && fs <= 1.0e10f))
        throw std::invalid_argument("fs: the sample rate must be a finite number between 0 and 1e10 Hz.");
}
