// In-place operations on a one-sided spectrum X of len = N/2+1 bins of an
// N-point real FFT (N = 2 * len - 2), bin k at k * fs / N Hz.
#pragma once

#include "core/buffer.h"
#include "speech/spectral/normal_source.h"

// Input: X, start_bin >= 0, fs in Hz, slope in dB per Hz (negative tilts down).
// Output: X attenuated from the first bin at or above start_bin whose power
// does not exceed the next bin's: that bin keeps 0 dB, each further bin loses
// fs * slope / N dB more (dB-to-linear by table, floored near -300 dB).
// A start bin beyond the last bin changes nothing.
void apply_db_slope(ComplexBuffer& X, int start_bin, float fs, float slope_db_per_hz);

// Input: X, shift in samples. Output: bin k turned by k * 2 pi shift / N
// (cos/sin by nearest table point), which advances the underlying real signal
// circularly by shift samples (a negative shift delays). A shift beyond N in
// magnitude is first reduced modulo N. Throws std::invalid_argument when
// shift is not finite.
void rotate_phase(ComplexBuffer& X, float shift);

// Input: X, fs in Hz, the ramp band [low_hz, high_hz) in Hz, amount (radians
// per unit deviate, divided by pi), source of standard normal deviates.
// Output: bins from low_hz up to the bin below Nyquist multiplied by
// exp(i phi), phi = amount * pi * z (z a fresh deviate per bin, bins in
// increasing order), with amount ramped in linearly across [low_hz, high_hz).
// Bin 0 and the Nyquist bin never change. Nothing happens (and no deviate is
// drawn) when low_hz < 0, high_hz < 0 or amount <= 0.
void randomize_phase(ComplexBuffer& X, float fs, float low_hz, float high_hz, float amount,
                     NormalSource& source);
