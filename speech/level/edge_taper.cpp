/*
 * Builds a squared-sine ramp once, then tapers both ends of a frame copy with it and reads the
 * ramp at a coarser step when the margin is short.
 */
#include "speech/level/edge_taper.h"

#include <algorithm>
#include <cmath>

void EdgeTaper::configure(int32_t length, int32_t frame_len) {
    ramp.reset(length);
    ramp.len = length;
    for (int32_t i = 0; i < length; ++i) {
        // The half-sample offset keeps every value above 0 and below 1: for length 2 the ramp is
        // about 0.146 and 0.854.
        const double s = std::sin(1.5707963267948966 * (static_cast<double>(i) + 0.5) / static_cast<double>(length));
        ramp.data[i] = static_cast<float>(s * s);
    }
    // The copy gets its storage only when the taper is on.
    tapered.reset(length > 0 ? frame_len : 0);
}

const FloatBuffer& EdgeTaper::apply(const FloatBuffer& frame, int32_t margin) {
    tapered.assign(frame);
    const int32_t n = frame.len;
    // Clamps to at most half the frame, so the two tapered ends never overlap, and to 0 for a
    // negative margin.
    const int32_t m = std::min({ramp.len, std::max(margin, 0), n / 2});
    if (m == ramp.len) {
        for (int32_t i = 0; i < m; ++i) {
            tapered.data[i] *= ramp.data[i];
            tapered.data[n - 1 - i] *= ramp.data[i];
        }
    } else {
        for (int32_t i = 0; i < m; ++i) {
            // Spreads m reads over the whole ramp: length 8 and m 4 read entries 0, 2, 4 and 6.
            const float w = ramp.data[static_cast<int64_t>(i) * ramp.len / m];
            tapered.data[i] *= w;
            tapered.data[n - 1 - i] *= w;
        }
    }
    return tapered;
}
