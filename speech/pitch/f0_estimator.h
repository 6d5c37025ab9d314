// F0Estimator: frame-by-frame F0 and voicing. Each frame is multiplied by a
// Blackman window normalised to sum 1, transformed with a real FFT of twice
// the next power of two of the window length and handed to a PitchAnalyser
// together with the window's own spectral response.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer.h"
#include "speech/framing/analysis_framer.h"
#include "speech/framing/framer_params.h"
#include "speech/pitch/pitch_analyser.h"

// Framer settings followed by the F0 range. A negative winlen selects 40 ms,
// a negative timestep 5 ms; configure writes both back.
struct F0Params : FramerParams {
    float f0_min;  // lowest F0 in Hz
    float f0_max;  // highest F0 in Hz
};

// Refuses settings the estimator cannot work with (std::invalid_argument whose
// text starts with the name at fault): fs not a finite number of at least
// 1 Hz, or outside 225 (200 for the hop) to 1638400 Hz for a defaulted window
// or hop ("fs"); a window below 9 or above 65536 samples ("winlen"); a hop
// below 1 or above 65536 samples ("timestep"); winlen^2 / timestep above 2^26
// ("timestep", or "winlen" when the hop is defaulted); an F0 range that
// check_f0_range refuses (its texts told which bounds the caller gave).
// Negative winlen/timestep are resolved to their defaults for the test;
// params is not changed.
void check_f0_params(const F0Params& params, bool f0_min_given = true, bool f0_max_given = true);

// Input: the record, its fs within the bounds check_f0_params puts on a
// defaulted window or hop. Output: the window and the hop that the estimator
// uses: a negative winlen gives (int)(2 * (fs * 0.02)) in double precision
// (40 ms), a negative timestep (int)(fs * 0.005).
struct F0Lengths {
    int32_t winlen;
    int32_t timestep;
};
F0Lengths f0_lengths(const F0Params& params);

class F0Estimator : public AnalysisFramer {
public:
    int32_t fft_size = 0;           // N
    FloatBuffer windowed;           // the current frame times the window
    PitchAnalyser* analyser = nullptr;  // owned
    ComplexBuffer spectrum;         // N/2 + 1 bins of the windowed frame
    float bins_per_hz = -1.0f;      // window_response entries per Hz (M / fs)
    FloatBuffer window_response;    // dB response of the window, M/2 + 1 entries, M = 8N
    std::vector<float> frame_times;     // seconds, one per analysed frame
    std::vector<float> f0_values;       // Hz, 0 for a frame without F0
    std::vector<float> voicing_values;  // in [0, 1]

    F0Estimator() = default;
    ~F0Estimator() override;

    // Input: params (checked with check_f0_params; defaulted winlen and
    // timestep are written back). Output: the estimator, ready for process();
    // a new stream with empty result vectors and a fresh analyser.
    F0Estimator& configure(F0Params& params);

    // Per-frame hook: appends the frame's time (counter / fs), F0 and voicing.
    void on_frame(const FloatBuffer& frame, FrameFlags& flags, int64_t sample_counter) override;
};
