// Valid transform sizes of the FFT plans.
#pragma once

#include <stdexcept>

namespace tarnwell {

// True for the powers of two from 2 up to 2^30.
inline bool is_fft_size(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// Input: a requested transform size. Output: none.
// Throws std::invalid_argument when n is not a power of two of at least 2.
inline void check_fft_size(int n) {
    if (!is_fft_size(n)) throw std::invalid_argument("FFT plan: size must be a power of two, at least 2");
}

}  // namespace tarnwell
