/*
 * Turns a frame's magnitude spectrum into a smooth envelope. create validates the parameters,
 * fixes the cepstral order, builds the three half-Blackman windows and sizes every work buffer.
 * process takes magnitudes and calls estimate, which floors and edge-blends the log spectrum and
 * takes peaks on a grid four times coarser. It then repeats cepstral liftering passes that raise a
 * working envelope until converged or the pass limit stops them. Finally it interpolates the
 * result back to N/2+1 bins and exponentiates it. The work buffers are reused from call to call.
 */
#include "speech/spectral/envelope_estimator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/magnitude.h"
#include "fft/fft.h"
#include "speech/framing/blackman_window.h"
#include "speech/framing/unit_sum.h"

namespace {

// Largest order whose lifter buffer (2 order + 1 values) fits an int32 size.
constexpr int32_t kMaxOrder = (1 << 30) - 1;

// ln 2^-21: the floor of the log spectrum.
constexpr float kLogFloor = -14.556090354919434f;
// Equal to the floor in kLogFloor, so any magnitude below it gets exactly that log value.
constexpr float kMagnitudeFloor = 4.76837158203125e-07f;  // 2^-21
// Replaces an exp result that underflows to zero, so that every envelope value is positive.
constexpr float kEnvelopeFloor = 1.1920929e-07f;          // 2^-23

// Right half (entries (M-1)/2 .. M-1) of the M-point Blackman window, M odd,
// written to out with length (M+1)/2.
void fill_blackman_right_half(FloatBuffer& out, int32_t m) {
    std::vector<float> full(static_cast<size_t>(m));
    fill_blackman(full.data(), m);
    // Example: m = 9 gives half = 4 and copies entries 4 to 8, five values from the centre
    // outwards.
    const int32_t half = (m - 1) / 2;
    out.reset(m - half);
    out.append(full.data() + half, m - half);
}

// Reallocates b for n values (as reset does) and makes them its length.
template <typename B>
void reset_full(B& b, int32_t n) {
    b.reset(n);
    b.len = n;
}

// A power of two has one bit set, so clearing its lowest set bit leaves zero.
bool is_power_of_two(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

EnvelopeEstimator* EnvelopeEstimator::create(EnvelopeEstimatorParams& params) {
    if (!(params.fs > 0.0f) || !std::isfinite(params.fs))
        throw std::invalid_argument("EnvelopeEstimator: fs must be a positive number");
    if (params.fft_size < 8 || !is_power_of_two(params.fft_size))
        throw std::invalid_argument("EnvelopeEstimator: fft_size must be a power of two of at least 8");
    // Bins in 200 Hz: the half-width of the edge smoothing.
    const double bins_200hz = static_cast<double>(params.fft_size) * 200.0 / static_cast<double>(params.fs);
    if (bins_200hz < 1.0)
        throw std::invalid_argument("EnvelopeEstimator: fft_size * 200 / fs must be at least 1");
    if (bins_200hz >= static_cast<double>(kMaxOrder))
        throw std::invalid_argument("EnvelopeEstimator: fs is too small for fft_size");

    int32_t order;
    if (params.f0 > 0.0f) {
        // The order is ceil(fs / (2 f0)); for example, fs 16000 and f0 100 give 80, which is also
        // written back to params.order.
        const float derived = std::ceil(0.5f * params.fs / params.f0);
        // The negated comparison also catches NaN.
        if (!(derived >= 1.0f) || derived > static_cast<float>(kMaxOrder))
            throw std::invalid_argument("EnvelopeEstimator: f0 gives an order out of range");
        order = static_cast<int32_t>(derived);
        params.order = order;
    } else {
        order = params.order;
        if (order < 1 || order > kMaxOrder)
            throw std::invalid_argument("EnvelopeEstimator: order must be at least 1");
    }

    std::unique_ptr<EnvelopeEstimator> e(new EnvelopeEstimator());
    e->fs = params.fs;
    e->fft_size = params.fft_size;
    e->f0 = -1.0f;
    // Decimation 4 matches reduced_size = N/4, so the reduced grid takes every fourth bin.
    e->decimation = 4;
    e->iterations = 5;
    e->order = order;
    const int32_t n = params.fft_size;
    e->reduced_size = n / 4;
    const int32_t h = static_cast<int32_t>(bins_200hz);

    fill_blackman_right_half(e->smoothing_window, 2 * h + 1);
    normalise_to_unit_sum(e->smoothing_window);
    // Nine points give five values, one for each of the up to five edge bins blended in estimate.
    fill_blackman_right_half(e->edge_window, 9);
    // This keeps order + 1 values, indices 0 to order, which is the range the lifter positions
    // reach.
    fill_blackman_right_half(e->lifter_window, 2 * order + 1);

    const int32_t bins = n / 2 + 1;
    const int32_t reduced_bins = e->reduced_size / 2 + 1;
    // The capacity 2 order + 1 covers cut + 1, because cut never exceeds order.
    e->lifter.reset(2 * order + 1);
    e->stop_threshold = 0.23025852f;
    reset_full(e->magnitudes, bins);
    e->accumulated_cepstrum.reset(n);
    reset_full(e->log_spectrum, bins);
    reset_full(e->peak_envelope, reduced_bins);
    reset_full(e->work_envelope, reduced_bins);
    e->cepstrum.reset(n);
    reset_full(e->smooth_spectrum, bins);
    e->smooth_envelope.reset(n);
    e->log_envelope.reset(n);
    // Ownership passes to the caller.
    return e.release();
}

void EnvelopeEstimator::process(const ComplexBuffer& spectrum, FloatBuffer& envelope) {
    if (spectrum.len != fft_size / 2 + 1)
        throw std::invalid_argument("EnvelopeEstimator: spectrum must have fft_size/2+1 bins");
    // The length is set before the magnitudes are written so that estimate's length check passes.
    magnitudes.len = spectrum.len;
    complex_magnitudes(spectrum.data, spectrum.len, magnitudes.data);  // a non-finite one is kept
    estimate(magnitudes, envelope);
}

bool EnvelopeEstimator::converged(float d, float prev) const {
    if (d < stop_threshold) return true;
    // prev is -1 before the second pass, so this test needs a previous pass. A drop below 0.01, or
    // a rise, also counts as converged.
    return prev > 0.0f && prev - d < 0.01f;
}

bool EnvelopeEstimator::stop_after_pass(int32_t pass, float d, float prev) const {
    return converged(d, prev) || pass >= iterations;
}

void EnvelopeEstimator::estimate(const FloatBuffer& mags, FloatBuffer& envelope) {
    const int32_t n = fft_size;
    const int32_t k_count = n / 2 + 1;
    const int32_t q = reduced_size;
    const int32_t p_count = q / 2 + 1;
    if (iterations < 1) throw std::invalid_argument("EnvelopeEstimator: iterations must be at least 1");
    if (mags.len != k_count) throw std::invalid_argument("EnvelopeEstimator: magnitudes must have fft_size/2+1 values");
    if (envelope.capacity < k_count)
        throw std::invalid_argument("EnvelopeEstimator: envelope must hold fft_size/2+1 values");

    // 1-2. Order of the frame and cepstral cut-off. An order at or above the
    // creation order gives the same cut-off as the creation order itself.
    int32_t ord = order;
    // Example: fs 16000, creation order 80 and f0 200 give r = 40, so ord = 40.
    if (f0 > 0.0f) {
        const float r = std::round(0.5f * fs / f0);
        if (r < static_cast<float>(order)) ord = static_cast<int32_t>(r);
    }
    const int32_t a = static_cast<int32_t>(static_cast<double>(ord) * 1.2);
    const double growth = std::pow(static_cast<double>(1.1f), decimation);
    // Continuing the example: a = 48, 48 * 1.1^4 is about 70.3, and with N = 1024 (q/2 = 128) cut
    // = 70. With no f0, a = 96 gives about 140, so cut = order = 80.
    const int32_t cut = std::min(std::min(q / 2, order), static_cast<int32_t>(static_cast<double>(a) * growth));
    // f0 above fs rounds r to 0, so ord, a and cut all become 0.
    if (cut < 1) throw std::invalid_argument("EnvelopeEstimator: f0 must not be above fs");

    // 3. Lifter: the lifter window stretched over 0 .. cut.
    lifter.len = cut + 1;
    for (int32_t i = 0; i <= cut; ++i) {
        // i = cut reaches position order, the last lifter-window entry; with cut 70 and order 80,
        // i = 35 reads position 40.
        const float pos = static_cast<float>(static_cast<int64_t>(i) * order) / static_cast<float>(cut);
        lifter.data[i] = lifter_window.interpolate(pos);
    }

    // 4. Floored log spectrum.
    for (int32_t k = 0; k < mags.len; ++k) {
        const float m = mags.data[k];
        log_spectrum.data[k] = m < kMagnitudeFloor ? kLogFloor : std::log(m);
    }

    // 5.
    accumulated_cepstrum.len = cut + 1;
    // The passes blend into this buffer, so it starts from zero.
    accumulated_cepstrum.fill(0.0f);

    // 6. Blend both ends towards their smoothed levels.
    const int32_t h_count = std::min(smoothing_window.len, k_count);
    const int32_t e_count = std::min(5, k_count);
    const float* sw = smoothing_window.data;
    const float* ew = edge_window.data;
    float* ls = log_spectrum.data;
    float lo = 0.0f;
    // The smoothing window sums to 1, so lo is a weighted mean of the lowest log bins.
    for (int32_t j = 0; j < h_count; ++j) lo += sw[j] * ls[j];
    for (int32_t j = 0; j < e_count; ++j) ls[j] = (1.0f - ew[j]) * ls[j] + ew[j] * lo;
    float hi = 0.0f;
    // hi reads the spectrum after the low end has been blended, which matters where the two ranges
    // overlap.
    for (int32_t j = 0; j < h_count; ++j) hi += sw[j] * ls[k_count - 1 - j];
    for (int32_t j = 0; j < e_count; ++j)
        ls[k_count - 1 - j] = (1.0f - ew[j]) * ls[k_count - 1 - j] + ew[j] * hi;

    // 7. Peaks over bins 4m-4 .. 4m+3 on the reduced grid.
    const int32_t r_half = (n / q) / 2;
    for (int32_t m = 0; m < p_count; ++m) {
        const int32_t start = m * decimation - r_half - 2;
        const int32_t end = start + 2 * r_half + 3;
        const int32_t first = std::max(start, 0);
        const int32_t last = std::min(end, k_count - 1);
        float peak = ls[first];
        for (int32_t k = first + 1; k <= last; ++k) peak = std::max(peak, ls[k]);
        peak_envelope.data[m] = peak;
    }

    // 8.
    work_envelope.assign(peak_envelope);

    // 9. Cepstral passes.
    float prev = -1.0f;
    for (int32_t pass = 1;; ++pass) {
        smooth_spectrum.len = p_count;
        // The working log envelope is used as a real spectrum with zero phase.
        for (int32_t k = 0; k < p_count; ++k) smooth_spectrum.data[k] = std::complex<float>(work_envelope.data[k], 0.0f);
        tarnwell::irfft(tarnwell::fft_backward_single, smooth_spectrum, cepstrum, p_count);
        // Only the first cut + 1 coefficients are read (cut <= q/2).
        cepstrum.len = cut + 1;
        // Doubling folds in the matching negative-quefrency half. Coefficient 0, and q/2 when cut
        // reaches it, stay single.
        for (int32_t k = 1; k < std::min(q / 2, cut + 1); ++k) cepstrum.data[k] = 2.0f * cepstrum.data[k];
        for (int32_t i = 0; i <= cut; ++i) {
            const float acc = accumulated_cepstrum.data[i];
            // acc + w (c - acc): weight 1 takes the new coefficient and weight 0 keeps the
            // accumulated one. Example: w = 0.5, acc = 1 and c = 3 give 2.
            accumulated_cepstrum.data[i] = (cepstrum.data[i] - acc) * lifter.data[i] + acc;
        }
        // The real part of the forward transform of the accumulated cepstrum is the smooth log
        // envelope on the reduced grid.
        tarnwell::rfft(tarnwell::fft_forward_single, accumulated_cepstrum, smooth_spectrum, q);
        smooth_envelope.len = p_count;
        for (int32_t k = 0; k < p_count; ++k) smooth_envelope.data[k] = smooth_spectrum.data[k].real();

        float d = 0.0f;
        // d starts at 0, so it is the largest excess of the peaks over the smooth curve, never
        // negative.
        for (int32_t k = 0; k < p_count; ++k) d = std::max(d, peak_envelope.data[k] - smooth_envelope.data[k]);
        if (converged(d, prev)) break;
        // Raise the working envelope to the smooth curve; the last allowed
        // pass raises it too before the passes end.
        for (int32_t k = 0; k < p_count; ++k)
            work_envelope.data[k] = std::max(work_envelope.data[k], smooth_envelope.data[k]);
        if (pass >= iterations) break;
        // prev is only set when another pass follows.
        prev = d;
    }

    // 10. Back to N/2+1 bins.
    log_envelope.len = k_count;
    log_envelope.data[0] = smooth_envelope.data[0];
    const float dec = static_cast<float>(decimation);
    // create sets decimation to 4, which takes this branch.
    if ((decimation & (decimation - 1)) == 0) {
        // Dividing by a power of two is exact, and so the same as multiplying
        // by its reciprocal.
        const float step = 1.0f / dec;
        // Example: k = 6 reads position 1.5, between reduced points 1 and 2. The two end bins are
        // copied directly.
        for (int32_t k = 1; k < n / 2; ++k) log_envelope.data[k] = smooth_envelope.interpolate(static_cast<float>(k) * step);
    } else {
        for (int32_t k = 1; k < n / 2; ++k) log_envelope.data[k] = smooth_envelope.interpolate(static_cast<float>(k) / dec);
    }
    log_envelope.data[n / 2] = smooth_envelope.data[q / 2];

    // 11.
    envelope.len = k_count;
    for (int32_t k = 0; k < k_count; ++k) {
        const float v = std::exp(log_envelope.data[k]);
        // exp keeps the envelope positive; only an underflow to zero is replaced.
        envelope.data[k] = v == 0.0f ? kEnvelopeFloor : v;
    }
}
