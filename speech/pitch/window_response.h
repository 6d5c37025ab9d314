// Spectral response of an analysis window, the template against which the
// pitch analyser tests spectral peaks.
#pragma once

#include <cstdint>

#include "core/buffer.h"

// Input: window (its len values; should sum to 1 so that entry 0 is 0 dB) and
// m, a power of two >= 2 and >= window.len.
// Output: response reset to capacity and length m/2 + 1; response[k] =
// 20*log10f(|X_k|) in single precision, X the m-point forward real FFT of the
// window zero-padded to m (through fft_forward_single, as rfft computes it);
// an exact zero magnitude gives minus infinity.
void build_window_response(const FloatBuffer& window, int32_t m, FloatBuffer& response);
