/*
 * Fills a Hamming window with the coefficients 25/46 and 21/46 in double precision, rounds each
 * value to float, then scales the window to a unit sum.
 */
#include "speech/framing/hamming_window.h"

#include <cmath>

#include "speech/framing/unit_sum.h"

void fill_normalised_hamming(FloatBuffer& window, int32_t winlen) {
    // 25/46 and 21/46 as single-precision constants widened to double.
    const double a = 0.54347825050354;
    const double b = 0.45652174949645996;
    const double two_pi = 6.283185307179586;
    window.len = winlen;
    for (int32_t i = 0; i < winlen; ++i) {
        // For winlen 3 the middle phase is pi, giving a + b = 1, and the ends get a - b, about
        // 0.087.
        const double phase = static_cast<double>(i) * two_pi / static_cast<double>(winlen - 1);
        window.data[i] = static_cast<float>(a - b * std::cos(phase));
    }
    normalise_to_unit_sum(window);
}
