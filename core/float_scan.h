// Helpers for scans over float samples that the compiler vectorises:
// magnitudes as bit patterns (non-negative floats order as their bits do, so
// a largest magnitude is an integer maximum and a magnitude range one unsigned
// test), and a marker that compiles a scan twice, for AVX2 and for the
// build's target, the loader picking the one the processor runs.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define SDK_SCAN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SDK_SCAN_CLONES
#endif

// |x| as its bit pattern.
inline int32_t magnitude_bits(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits & 0x7fffffff;
}

// The float whose bit pattern is bits.
inline float from_bits(int32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
