// EnvelopeEstimator: smooth spectral envelope of one frame's magnitude
// spectrum (N/2+1 bins) by iterative cepstral smoothing of the log peaks on a
// grid of every fourth bin, refined over up to `iterations` passes.
#pragma once

#include <cstdint>

#include "core/buffer.h"

// Creation record; `order` is written back when f0 > 0.
struct EnvelopeEstimatorParams {
    float fs;          // sample rate in Hz
    int32_t fft_size;  // N of the spectra passed to process (N/2+1 bins)
    int32_t order;     // cepstral order, used when f0 <= 0
    float f0;          // F0 in Hz that derives the order when > 0
};

class EnvelopeEstimator {
public:
    float fs = 0.0f;
    int32_t fft_size = 0;              // N
    int32_t reduced_size = 0;          // q = N/4: size of the transforms of the passes
    int32_t order = 0;                 // cepstral order fixed at creation
    float f0 = -1.0f;                  // F0 of the current frame, <= 0 when unknown
    int32_t decimation = 4;            // spacing of the reduced grid in bins
    FloatBuffer magnitudes;            // |spectrum| of the last process call
    FloatBuffer lifter;                // lifter weights of the current call (L+1)
    FloatBuffer lifter_window;         // right half of a (2 order + 1)-point Blackman window
    FloatBuffer smoothing_window;      // right half of a (2h + 1)-point Blackman window, sum 1
    FloatBuffer edge_window;           // right half of a 9-point Blackman window
    int32_t iterations = 5;            // largest number of passes, at least 1
    FloatBuffer accumulated_cepstrum;  // liftered cepstrum built over the passes
    FloatBuffer log_spectrum;          // floored, edge-blended log magnitudes
    FloatBuffer peak_envelope;         // log peaks on the reduced grid
    FloatBuffer work_envelope;         // log envelope transformed by each pass
    FloatBuffer cepstrum;              // cepstrum of the current pass
    ComplexBuffer smooth_spectrum;     // transform of accumulated_cepstrum
    FloatBuffer smooth_envelope;       // smooth log envelope on the reduced grid
    FloatBuffer log_envelope;          // smooth_envelope interpolated to N/2+1 bins
    float stop_threshold = 0.23025852f;  // 2 dB in natural-log units

    // Input: params (fs > 0; fft_size a power of two >= 8 with fft_size*200/fs
    // >= 1; order >= 1 when f0 <= 0). Output: a new estimator owned by the
    // caller (delete it); params.order receives the derived order when f0 > 0.
    // Throws std::invalid_argument naming the field that is out of range.
    static EnvelopeEstimator* create(EnvelopeEstimatorParams& params);

    EnvelopeEstimator(const EnvelopeEstimator&) = delete;
    EnvelopeEstimator& operator=(const EnvelopeEstimator&) = delete;
    ~EnvelopeEstimator() = default;

    // Input: spectrum of N/2+1 bins. Output: envelope (capacity >= N/2+1)
    // holds N/2+1 envelope magnitudes, each at least 2^-23.
    void process(const ComplexBuffer& spectrum, FloatBuffer& envelope);

    // Input: N/2+1 magnitudes. Output: as process. Throws std::invalid_argument
    // when iterations < 1, f0 is above fs, or a length or capacity is wrong.
    void estimate(const FloatBuffer& mags, FloatBuffer& envelope);

    // Input: the number of the pass just made (from 1), its largest excess d of
    // the peaks over the smooth curve and the previous pass's (-1 before the
    // second pass). Output: true when d < stop_threshold, when d fell by less
    // than 0.01 (or rose) since a previous pass, or when pass reached iterations.
    bool stop_after_pass(int32_t pass, float d, float prev) const;

private:
    EnvelopeEstimator() = default;

    // Input: as stop_after_pass. Output: true when d < stop_threshold or when
    // d fell by less than 0.01 (or rose) since a previous pass.
    bool converged(float d, float prev) const;
};
