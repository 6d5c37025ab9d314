// PitchAnalyser: F0 and voicing of one analysis frame from its spectrum.
// It picks the strongest bin of the F0 range, refines the spectral peaks below
// 4000 Hz with a parabola through their dB levels, keeps the peaks whose
// neighbourhood matches the analysis window's main lobe, corrects octave
// errors by scoring sub-multiples of the strongest peak against the harmonic
// series of the kept peaks, and steadies the result with a 3-point median.
#pragma once

#include <cstdint>
#include <string>

#include "core/buffer.h"
#include "core/ring.h"

struct PitchAnalyserParams {
    float fs;          // sample rate in Hz
    int32_t fft_size;  // N: size of the real FFT whose spectrum is analysed (at least 32)
    float f0_min;      // lowest F0 in Hz
    float f0_max;      // highest F0 in Hz
};

// Default F0 range of the operations, Hz.
constexpr float kDefaultF0Min = 27.5f;
constexpr float kDefaultF0Max = 3520.0f;

// Refuses an F0 range the operations cannot use (std::invalid_argument): a
// bound that is not a finite number above 0 ("f0_min", "f0_max"), or f0_min
// not below f0_max, with which every frame would get F0 0 ("f0_min", or
// "f0_max" when only f0_max was given; a defaulted bound's value is named).
void check_f0_range(float f0_min, float f0_max, bool f0_min_given = true, bool f0_max_given = true);

class PitchAnalyser {
public:
    float fs = 0.0f;
    int32_t fft_size = 0;
    float f0_min = 0.0f;
    float f0_max = 0.0f;
    FloatBuffer magnitude;       // |X_k| for the bins the last frame read (k < len <= N/2 + 1)
    FloatBuffer peak_freqs;      // accepted peaks, in Hz, rising bin order
    FloatBuffer peak_levels;     // their levels in dB
    FloatBuffer peak_amplitudes; // their levels as amplitudes (10^(dB/20))
    FloatBuffer peak_shares;     // their amplitudes over the sum of all of them
    FloatBuffer bin_levels;      // 20 log10 |X_k| of the bins the peak scan reads
    FloatBuffer divisor_scores;  // harmonic score of divisor h at index h (1 .. 16); 0 if it could not be taken
    Buffer<int32_t> peak_used;   // 1 once a peak is matched for the divisor being scored
    FloatRing candidates;        // improving sub-multiples of this frame, rising divisor
    FloatRing history;           // latest estimates, oldest first (at most 3)
    FloatBuffer median_work;     // scratch copy of the history
    std::string extract_filepath;  // kept for the transform's options; not read here

    PitchAnalyser() = default;
    PitchAnalyser(const PitchAnalyser&) = delete;
    PitchAnalyser& operator=(const PitchAnalyser&) = delete;

    // Input: the creation record. Output: a new analyser owned by the caller
    // (destroy with delete), all working storage sized for N.
    // Throws std::invalid_argument when fft_size < 32 or when fs, f0_min or
    // f0_max is not a finite number above 0 (the text names the field).
    static PitchAnalyser* create(const PitchAnalyserParams& params);

    // Input: spectrum (at least N/2+1 bins of the real FFT of size N), the
    // window response table in dB (point 0 at the window's DC, point x at
    // x / bins_per_hz Hz from it), bins_per_hz.
    // Output: *f0 = F0 in [f0_min, f0_max] and *voicing (unless null) in [0, 1];
    // both 0 when the frame has no F0 (the history is then emptied).
    // Throws std::invalid_argument for a spectrum shorter than N/2+1 bins, an
    // empty response table or a bins_per_hz that is not a finite number >= 0.
    void analyse_frame(const ComplexBuffer& spectrum, const FloatBuffer& window_response, float* f0,
                       float* voicing, float bins_per_hz);

private:
    void fail(float* f0, float* voicing);
};
