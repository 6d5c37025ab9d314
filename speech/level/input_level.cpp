#include "speech/level/input_level.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/float_scan.h"

namespace {

constexpr uint32_t kInfinity = 0x7f800000u;

uint32_t unsigned_magnitude(float x) { return static_cast<uint32_t>(magnitude_bits(x)); }

// Whether a sample of x lies beyond the bound, infinities included and NaN
// not: one unsigned range test per sample on the magnitudes' bits.
SDK_SCAN_CLONES bool any_beyond(const float* x, int32_t n, uint32_t bound_bits) {
    const uint32_t span = kInfinity - bound_bits;
    uint32_t found = 0;
    for (int32_t i = 0; i < n; ++i) found |= (unsigned_magnitude(x[i]) - bound_bits - 1u) < span;
    return found != 0;
}

}  // namespace

int32_t first_sample_beyond(const float* x, int32_t n, float bound) {
    const uint32_t bound_bits = unsigned_magnitude(bound);
    if (n <= 0 || !any_beyond(x, n, bound_bits)) return -1;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t bits = unsigned_magnitude(x[i]);
        if (bits > bound_bits && bits <= kInfinity) return i;
    }
    return -1;
}

void check_transform_input_level(const FloatRing& in) {
    if (in.count <= 0) return;
    // The ring's samples in storage order: from the read position, then from
    // the start when they wrap.
    const int32_t first = std::min(in.count, in.capacity - in.read_pos);
    int32_t index = first_sample_beyond(in.data + in.read_pos, first, kMaxTransformSample);
    if (index < 0 && first < in.count) {
        const int32_t rest = first_sample_beyond(in.data, in.count - first, kMaxTransformSample);
        if (rest >= 0) index = first + rest;
    }
    if (index < 0) return;
    // The shortest text that reads back as the sample.
    const float v = in.at(index);
    char value[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(value, sizeof value, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(value, nullptr) == v) break;
    }
    throw std::invalid_argument("samples: sample " + std::to_string(index) + " is " + value +
                                ", beyond 2^32 (4294967296), the largest magnitude that the transform's "
                                "single-precision work holds; scale the input down.");
}
