// Transform::process_frame: one hop of the transform.
#include <algorithm>
#include <cmath>
#include <complex>

#include "fft/fft.h"
#include "speech/level/input_frame_level.h"
#include "speech/level/segment_levels.h"
#include "speech/pitch/pitch_analyser.h"
#include "speech/spectral/envelope_estimator.h"
#include "speech/spectral/spectral_bin_ops.h"
#include "speech/transform/transform.h"

namespace {

// A pitch ratio outside (0, inf) (zero, negative, infinite or not a number,
// as a psf curve point may be) leaves the pitch unchanged for the frame.
float usable_ratio(float q) { return (q > 0.0f && q < INFINITY) ? q : 1.0f; }

// Limits the magnitudes from fs/2 - 2c up to the average magnitude of the band
// fs/2 - 10c .. fs/2 - 2c, keeping the phases.
void limit_high_band(ComplexBuffer& X, float fs, int32_t fft_size, float c) {
    const int32_t last = X.len - 1;
    auto bin = [&](float hz) {
        const float k = (hz * static_cast<float>(fft_size)) / fs;
        if (!(k > 0.0f)) return 0;
        if (k >= static_cast<float>(last)) return last;
        return static_cast<int32_t>(k);
    };
    const int32_t lo = bin(0.5f * fs - 10.0f * c);
    const int32_t hi = bin(0.5f * fs - 2.0f * c);
    if (lo >= hi) return;
    float sum = 0.0f;
    for (int32_t k = lo; k < hi; ++k) sum += std::abs(X.data[k]);
    const float avg = sum / static_cast<float>(hi - lo);
    for (int32_t k = hi; k <= last; ++k) {
        const float m = std::abs(X.data[k]);
        if (m > 0.0f && m > avg) X.data[k] *= avg / m;
    }
}

}  // namespace

void Transform::process_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& flags,
                              int64_t sample_counter) {
    const int32_t wl = window.len;
    const int32_t w2 = inner_len;

    take_frame(frame, sample_counter);

    // Band reference and F0 analysis; then the frame spectrum and its corrections.
    const float p = usable_ratio(psf);
    if (eq) {
        FloatBuffer& in = bands.input_frame;
        in.len = 0;
        in.append(fifo_frame.data + inner_offset, w2);
        in.multiply(bands.window);
        tarnwell::rfft(tarnwell::fft_forward_single, in, bands.input_spectrum, inner_fft_size);
        BandAnalyser::band_energies(bands.input_filters, bands.input_spectrum, bands.input_energies);
    }

    const bool envelope_on = esf != 1.0f || (esp && (set_f0 > 0.0f || p != 1.0f));
    const bool f0_on = set_f0 > 0.0f || (envelope_on && !(constant_f0 > 0.0f));
    float f0 = -1.0f;
    float voicing = -1.0f;
    if (envelope_on || f0_on) {
        analysis_frame.len = 0;
        analysis_frame.append(fifo_frame.data + analysis_offset, analysis_window.len);
        analysis_frame.multiply(analysis_window);
        tarnwell::rfft(tarnwell::fft_forward_single, analysis_frame, analysis_spectrum, analysis_fft_size);
    }
    if (f0_on) pitch_analyser->analyse_frame(analysis_spectrum, window_response, &f0, &voicing, bins_per_hz);

    float q = p;
    if (set_f0 > 0.0f) q = (f0 > 0.0f && voicing > 0.0f) ? std::min(set_f0 / f0, psf_limit) : 1.0f;
    q = usable_ratio(q);
    const float e = esp ? q * esf : esf;

    // A correction that lowers the envelope lifts the band above a
    // band-limited voice's last harmonic by up to about 90 dB. The frame's cut
    // edges put broadband leakage there, which the lift would spread into the
    // segments; such a frame's spectrum is taken with its unread ends tapered.
    const bool taper = envelope_on && e < 1.0f && edge_taper.active();
    const FloatBuffer& source =
        taper ? edge_taper.apply(fifo_frame, segment_reach.unread_margin(w2 / 2 + inner_offset, q)) : fifo_frame;
    tarnwell::rfft(tarnwell::fft_forward_single, source, spectrum, frame_fft_size);
    if (p < 1.0f && hf_limit_width > 0.0f) limit_high_band(spectrum, fs, frame_fft_size, hf_limit_width);

    if (envelope_on) {
        if (constant_f0 > 0.0f) {
            envelope_estimator->f0 = constant_f0;
        } else if (f0 > 0.0f && voicing > 0.1f) {
            envelope_estimator->f0 = f0;
        }
        envelope_estimator->process(analysis_spectrum, envelope);
        for (int32_t k = 0; k < spectrum.len; ++k) {
            const float x = envelope_positions.data[k];
            // A scale that overflowed to infinity gives 0 x inf at bin 0: read bin 0.
            const float scaled = x * e;
            spectrum.data[k] *= envelope.interpolate(scaled == scaled ? scaled : 0.0f) / envelope.interpolate(x);
        }
    }

    if (q > 1.0f) {
        const int32_t b = static_cast<int32_t>(static_cast<double>(frame_fft_size / 2) /
                                               (static_cast<double>(q) * 1.025));
        apply_db_slope(spectrum, b, fs, -0.2f);
    }
    tarnwell::irfft(tarnwell::fft_backward_single, spectrum, processed, wl);

    // Resampling about the centre of the inner segment: output sample i reads
    // the resynthesised frame at position x_i = cc - q cc + i q (accumulated
    // sample by sample). Only the samples that are read get computed: the lag
    // reference and the first frame's segment now, the aligned segment once
    // the lag is known.
    const bool resampling = q != 1.0f;
    const int32_t reference_from = inner_offset - hop;
    const int32_t reference_to = inner_offset + w2;
    if (!resampling) {
        resampled.assign(processed);
    } else {
        const float cc = static_cast<float>(w2 / 2 + inner_offset);
        // No aligned segment reaches past the lag range above the inner segment.
        const int32_t needed = std::min(inner_offset + w2 + max_lag, wl);
        float x = cc - q * cc;
        for (int32_t i = 0; i < needed; ++i) {
            resample_positions.data[i] = x;
            x += q;
        }
        resampled.len = wl;
        resample(reference_from, reference_to);
    }

    // The envelope correction and the final segment are held to ceilings
    // above the input frame's peak.
    InputFrameLevel input_level(fifo_frame.data, wl, inner_offset, w2);
    auto hold_envelope_correction = [&](FloatBuffer& x) {
        if (envelope_on && input_level.hold(x.data, peak_level(x.data, w2), envelope_ceiling))
            ++envelope_ceiling_frames;
    };

    // Alignment and output.
    if (flags.first) {
        out_segment.len = 0;
        out_segment.append(resampled.data + inner_offset, w2);
        hold_envelope_correction(out_segment);
    } else {
        const float lag = estimate_lag(resampled, out_segment);
        on_features(lag_reference, out_segment, correlation, lag);
        const float r = std::round(lag);
        const float frac = lag - r;
        int32_t start = static_cast<int32_t>(r) + inner_offset;
        if (start < 0) start = 0;
        if (start + w2 > resampled.len) start = resampled.len - w2;
        if (resampling) {
            resample(start, std::min(start + w2, reference_from));
            resample(std::max(start, reference_to), start + w2);
        }
        segment.len = 0;
        segment.append(resampled.data + start, w2);
        hold_envelope_correction(segment);
        tarnwell::rfft(tarnwell::fft_forward_single, segment, spectrum, inner_fft_size);

        if (eq) {
            FloatBuffer& out = bands.output_frame;
            out.assign(segment);
            out.multiply(bands.window);
            tarnwell::rfft(tarnwell::fft_forward_single, out, bands.output_spectrum, inner_fft_size);
            BandAnalyser::band_energies(bands.output_filters, bands.output_spectrum, bands.output_energies);
            bands.apply_gains(spectrum);
        }
        rotate_phase(spectrum, frac);
        if (q > 1.0f && phase_rand_std > 0.0f) {
            const float a = std::min(std::max(4.0f * (q - 1.0f), 0.0f), 1.0f);
            randomize_phase(spectrum, fs, phase_rand_transition_low, phase_rand_transition_high, phase_rand_std * a);
        }
        if (q < 1.0f) {
            const int32_t b = static_cast<int32_t>(static_cast<float>(inner_fft_size / 2) * q);
            apply_db_slope(spectrum, b, fs, ps_lowpass_slope);
        }
        tarnwell::irfft(tarnwell::fft_backward_single, spectrum, out_segment, w2);
    }
    hold_final_segment(input_level, eq && !flags.first, sample_counter);

    processed.len = wl;
    processed.fill(0.0f);
    for (int32_t i = 0; i < w2; ++i)
        processed.data[inner_offset + i] = out_segment.data[i] * window.data[inner_offset + i];
}

void Transform::resample(int32_t from, int32_t to) {
    const int32_t wl = window.len;
    const float k = static_cast<float>(segment_reach.taps);
    const float top = static_cast<float>(wl);
    for (int32_t i = from; i < to; ++i) {
        const float x = resample_positions.data[i];
        float sum = 0.0f;
        // Outside this range no tap falls in the frame (and the positions
        // could not be converted to integers).
        if (x - k < top && x + k > -1.0f) {
            const int32_t lo = std::max(static_cast<int32_t>(x - k), 0);
            const int32_t hi = std::min(static_cast<int32_t>(x + k), wl - 1);
            for (int32_t j = lo; j <= hi; ++j)
                sum += sinc.lookup(std::fabs(x - static_cast<float>(j))) * processed.data[j];
        }
        resampled.data[i] = sum;
    }
}
