/*
 * Fills an M-point Blackman window in double precision and then scales it to a unit sum with the
 * shared helper.
 */
#include "speech/framing/blackman_window.h"

#include <cmath>

#include "speech/framing/unit_sum.h"

void fill_blackman(float* out, int32_t m) {
    const double a = 0.42000001668930054;  // 0.42f widened
    const double b = 0.07999999821186066;  // 0.08f widened
    const double two_pi = 6.283185307179586;
    const double four_pi = 12.566370614359172;
    const double span = static_cast<double>(m - 1);
    for (int32_t i = 0; i < m; ++i) {
        const double x = static_cast<double>(i);
        // For m = 3 the end values are about 0.42 - 0.5 + 0.08 = 0 and the middle one is 0.42 +
        // 0.5 + 0.08 = 1.
        out[i] = static_cast<float>((a - 0.5 * std::cos(two_pi * x / span)) + b * std::cos(four_pi * x / span));
    }
}

void fill_normalised_blackman(FloatBuffer& window, int32_t m) {
    fill_blackman(window.data, m);
    window.len = m;
    normalise_to_unit_sum(window);
}
