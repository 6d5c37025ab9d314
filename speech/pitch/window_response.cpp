#include "speech/pitch/window_response.h"

#include <cmath>

#include "fft/fft.h"

void build_window_response(const FloatBuffer& window, int32_t m, FloatBuffer& response) {
    const int32_t half = m / 2;
    ComplexBuffer spectrum;  // freed on every way out
    spectrum.reset(half + 1);
    tarnwell::rfft(tarnwell::fft_forward_single, window, spectrum, m);
    response.reset(half + 1);
    response.len = half + 1;
    // Bins 0 and m/2 are real: their magnitude is |real part|.
    response.data[0] = std::fabs(spectrum.data[0].real());
    for (int32_t k = 1; k < half; ++k)
        response.data[k] = std::hypot(spectrum.data[k].real(), spectrum.data[k].imag());
    response.data[half] = std::fabs(spectrum.data[half].real());
    for (int32_t k = 0; k <= half; ++k) response.data[k] = 20.0f * std::log10(response.data[k]);
}
