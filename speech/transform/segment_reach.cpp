#include "speech/transform/segment_reach.h"

#include <algorithm>

SegmentReach SegmentReach::of(int32_t inner, int32_t lag_range, int32_t hop, int32_t kernel_half_width) {
    // The resampler reads at most five taps per output sample, two on each side.
    return {inner / 2 + std::max(lag_range, hop), (std::min(kernel_half_width, 5) - 1) / 2};
}

int32_t SegmentReach::unread_margin(int32_t cc, float q) const {
    const float m = static_cast<float>(cc) - q * static_cast<float>(extent) - static_cast<float>(taps + 2);
    return m > 0.0f ? static_cast<int32_t>(m) : 0;
}
