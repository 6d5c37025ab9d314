#include "speech/pitch/pitch_analyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/magnitude.h"

namespace {

constexpr float kTiny = 1.1920929e-07f;  // 2^-23
constexpr float kPeakLimitHz = 4000.0f;
constexpr float kPeakRangeDb = 64.0f;
constexpr float kShapeRmsDb = 0.75f;
constexpr float kHarmonicTolerance = 0.125f;
// Bounds of the run of peaks that can lie within the tolerance of a harmonic,
// as multiples of its frequency, with room for rounding.
constexpr float kRunBelow = 0.86f;
constexpr float kRunAbove = 1.14f;
constexpr float kDivisorGainDb = 2.0f;
// A divisor is left unscored when even its largest possible score stays this
// far below the level it would have to beat.
constexpr double kBoundMarginDb = 0.05;
constexpr int32_t kDivisors = 16;
constexpr int32_t kHistory = 3;

float db(float x) { return 20.0f * std::log10(std::fabs(x)); }

int32_t float_bits(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float bits_float(int32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
float lin(float v) { return std::pow(10.0f, 0.05f * v); }

// (int)x truncated toward zero and held in [0, upper]; a NaN gives 0.
int32_t truncated_index(float x, int32_t upper) {
    if (!(x > 0.0f)) return 0;
    if (x >= static_cast<float>(upper)) return upper;
    return static_cast<int32_t>(x);
}

void check_positive(float value, const char* what) {
    if (!(std::isfinite(value) && value > 0.0f)) throw std::invalid_argument(what);
}

}  // namespace

void check_f0_range(float f0_min, float f0_max, bool f0_min_given, bool f0_max_given) {
    check_positive(f0_min, "f0_min: the lowest F0 must be a finite number above 0 Hz.");
    check_positive(f0_max, "f0_max: the highest F0 must be a finite number above 0 Hz.");
    if (f0_min < f0_max) return;
    // The text blames a bound the caller gave, and names a defaulted one's value.
    if (!f0_min_given)
        throw std::invalid_argument("f0_max: the highest F0 must be above the lowest (f0_min, 27.5 Hz by default).");
    if (!f0_max_given)
        throw std::invalid_argument("f0_min: the lowest F0 must be below the highest (f0_max, 3520 Hz by default).");
    throw std::invalid_argument("f0_min: the lowest F0 must be below the highest (f0_max).");
}

PitchAnalyser* PitchAnalyser::create(const PitchAnalyserParams& params) {
    // divisor_scores holds indexes 0 .. 16, so K = N/2 + 1 must reach 17.
    if (params.fft_size < 32) throw std::invalid_argument("fft_size: the FFT size must be at least 32.");
    check_positive(params.fs, "fs: the sample rate must be a finite number above 0 Hz.");
    check_positive(params.f0_min, "f0_min: the lowest F0 must be a finite number above 0 Hz.");
    check_positive(params.f0_max, "f0_max: the highest F0 must be a finite number above 0 Hz.");

    PitchAnalyser* a = new PitchAnalyser();
    try {
        a->fs = params.fs;
        a->fft_size = params.fft_size;
        a->f0_min = params.f0_min;
        a->f0_max = params.f0_max;
        const int32_t k = params.fft_size / 2 + 1;
        a->magnitude.reset(k);
        a->magnitude.len = k;
        a->peak_freqs.reset(k);
        a->peak_levels.reset(k);
        a->peak_amplitudes.reset(k);
        a->peak_shares.reset(k);
        a->bin_levels.reset(k);
        a->divisor_scores.reset(k);
        a->peak_used.reset(k);
        a->candidates.reset(kDivisors);
        a->history.reset(kHistory);
        a->median_work.reset(kHistory);
    } catch (...) {
        delete a;
        throw;
    }
    return a;
}

void PitchAnalyser::fail(float* f0, float* voicing) {
    *f0 = 0.0f;
    if (voicing) *voicing = 0.0f;
    history.drop(history.count);  // empties it with both positions at 0
}

void PitchAnalyser::analyse_frame(const ComplexBuffer& spectrum, const FloatBuffer& window_response,
                                  float* f0, float* voicing, float bins_per_hz) {
    const int32_t n = fft_size;
    const int32_t bins = n / 2 + 1;
    const float nf = static_cast<float>(n);
    if (spectrum.len < bins) throw std::invalid_argument("spectrum: fewer bins than the FFT size needs.");
    if (window_response.len < 1) throw std::invalid_argument("window_response: the table is empty.");
    if (!(std::isfinite(bins_per_hz) && bins_per_hz >= 0.0f))
        throw std::invalid_argument("bins_per_hz: must be a finite number >= 0.");

    // 1. Magnitudes of the bins read below: the F0 range (lo .. hi-1) and the
    // peak scan (up to limit+1). A frame with a non-finite bin anywhere (a NaN
    // or infinite input sample, or an overflowing transform) has no F0.
    const int32_t lo = truncated_index(f0_min * nf / fs, bins - 1);
    const int32_t hi = truncated_index(nf * f0_max / fs, bins);
    const int32_t limit = truncated_index(kPeakLimitHz * nf / fs, bins - 1);
    const int32_t read = std::max(std::max(lo + 1, hi), std::min(limit + 2, bins));
    float* mag = magnitude.data;
    magnitude.len = read;
    if (!complex_magnitudes(spectrum.data, read, mag)) return fail(f0, voicing);
    if (!complex_magnitudes_finite(spectrum.data + read, bins - read)) return fail(f0, voicing);

    // 2. Strongest bin of the F0 range; the lowest bin wins a tie. The
    // magnitudes are finite and not negative (nor -0), so their bit patterns
    // read as integers order as their values do: the extremes come from an
    // integer scan (which the compiler vectorises), and the strongest bin is
    // the first that holds the largest.
    int32_t max_bits = float_bits(mag[lo]);
    int32_t min_bits = max_bits;
    for (int32_t k = lo + 1; k < hi; ++k) {
        const int32_t bits = float_bits(mag[k]);
        max_bits = std::max(max_bits, bits);
        min_bits = std::min(min_bits, bits);
    }
    const float max = bits_float(max_bits);
    const float min = bits_float(min_bits);
    int32_t best = lo;
    while (best + 1 < hi && mag[best] != max) ++best;

    // 3. Silent or flat range, or the strongest bin below f0_min.
    if (max < kTiny || max - min < kTiny) return fail(f0, voicing);
    const float f_best = (static_cast<float>(best) * fs) / nf;
    if (f_best < f0_min) return fail(f0, voicing);

    // 4. Peak set-up.
    peak_freqs.len = 0;
    peak_levels.len = 0;
    peak_amplitudes.len = 0;
    if (limit <= 1) return fail(f0, voicing);
    const float threshold = 20.0f * std::log10(max) - kPeakRangeDb;
    float f_p = f_best;
    float a_all = 0.0f;
    float a_acc = 0.0f;
    auto accept = [&](float freq, float level, float amplitude) {
        peak_freqs.data[peak_freqs.len++] = freq;
        peak_levels.data[peak_levels.len++] = level;
        peak_amplitudes.data[peak_amplitudes.len++] = amplitude;
        a_acc += amplitude;
    };

    // 5. Peak scan. The level of a bin is computed when the scan first reads
    // it (NaN marks one not computed yet; a level is never NaN, as the
    // magnitudes are finite).
    float* level = bin_levels.data;
    bin_levels.len = std::min(limit + 2, bins);
    std::fill(level, level + bin_levels.len, std::numeric_limits<float>::quiet_NaN());
    auto level_of = [&](int32_t k) {
        if (std::isnan(level[k])) level[k] = db(mag[k]);
        return level[k];
    };
    const float response_scale = bins_per_hz * fs;  // table entries per bin offset, times N
    for (int32_t k = 1; k < limit; ++k) {
        const float cur = mag[k];
        const bool local_max = cur > mag[k - 1] && cur > mag[k + 1];
        if (!local_max && k != best) continue;
        const float f_k = (fs * static_cast<float>(k)) / nf;
        const float d_cur = level_of(k);
        if (!(local_max && d_cur > threshold && f_k >= f0_min)) {
            if (k == best) {  // plateau or range edge: a plain peak
                const float amplitude = lin(d_cur);
                a_all += amplitude;
                accept(f_k, d_cur, amplitude);
            }
            continue;
        }
        const float d_prev = level_of(k - 1);
        const float d_next = level_of(k + 1);
        const float p = (d_prev + d_next) * 0.5f - d_cur;
        const float q = (d_next - d_prev) * 0.5f;
        // A flat parabola, or none through a zero-magnitude neighbour (minus
        // infinity dB): the peak stays at its bin centre.
        if (p == 0.0f || !std::isfinite(d_prev) || !std::isfinite(d_next)) {
            const float amplitude = lin(d_cur);
            a_all += amplitude;
            if (k == best) accept(f_k, d_cur, amplitude);
            continue;
        }
        const float d = -q / (p + p);
        const float v = (q * d + p * d * d) + d_cur;
        const float f = ((static_cast<float>(k) + d) * fs) / nf;
        const float amplitude = lin(v);
        a_all += amplitude;
        if (k == best) {
            f_p = f;
            accept(f, v, amplitude);
            continue;
        }
        // Shape test: the window's main lobe centred at k + d with peak level v
        // against the levels of bins k-2 .. k+2.
        float sum = 0.0f;
        int32_t terms = 0;
        for (int32_t j = -2; j <= 2; ++j) {
            if (k + j < 0 || k + j >= bins) continue;
            const float x = (response_scale * std::fabs(static_cast<float>(j) - d)) / nf;
            const float e = (window_response.interpolate(x) + v) - level_of(k + j);
            sum += e * e;
            ++terms;
        }
        const float rms = std::sqrt(sum / static_cast<float>(terms));
        if (rms < kShapeRmsDb) accept(f, v, amplitude);
    }

    // 6. Voicing: the accepted share of the peak amplitude.
    if (a_all < kTiny || a_acc < kTiny) return fail(f0, voicing);
    const float r = a_acc / a_all;
    if (voicing) *voicing = r < 0.0f ? 0.0f : std::min(1.0f, r);

    // 7. Harmonic score of each sub-multiple f_p / h: the share of the
    // accepted amplitude held by the peaks that match its harmonics.
    candidates.drop(candidates.count);
    divisor_scores.len = kDivisors + 1;
    std::fill(divisor_scores.data, divisor_scores.data + kDivisors + 1, 0.0f);
    const int32_t peaks = peak_freqs.len;
    const float* freqs = peak_freqs.data;
    peak_shares.len = peaks;
    double share_sum = 0.0;
    for (int32_t i = 0; i < peaks; ++i) {
        peak_shares.data[i] = peak_amplitudes.data[i] / a_acc;
        share_sum += peak_shares.data[i];
    }
    // Accepted peaks come in rising bin order, so their frequencies rise (only
    // a degenerate parabola could break this). Then the peaks within the
    // tolerance (1/8) of a harmonic lie in one run between 0.86 and 1.14 times
    // its frequency, and the run's start only moves up as the harmonic rises.
    // The rounded distance never falls as a peak's frequency moves away from
    // the harmonic, so above the harmonic the scan ends at the first peak that
    // is no nearer than the best so far.
    bool rising = true;
    for (int32_t i = 1; i < peaks && rising; ++i) rising = freqs[i] >= freqs[i - 1];
    auto score = [&](int32_t h) {
        const float g = f_p / static_cast<float>(h);
        if (g < f0_min) return;
        const float harmonics = std::floor(kPeakLimitHz / g);
        const int32_t m_h = harmonics >= 2147483648.0f ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(harmonics);
        divisor_scores.data[h] = 0.0f;
        peak_used.len = peaks;
        std::fill(peak_used.data, peak_used.data + peaks, 0);
        int32_t run_start = 0;
        int32_t unused_from = 0;  // the peaks below it are all used
        for (int32_t m = 1; m < m_h; ++m) {
            const float target = static_cast<float>(m) * g;
            int32_t from = 0;
            int32_t to = peaks;
            if (rising) {
                while (run_start < peaks && freqs[run_start] <= kRunBelow * target) ++run_start;
                if (run_start == peaks) break;  // every peak lies below the harmonics to come
                from = std::max(run_start, unused_from);
            }
            int32_t found = -1;
            float nearest = kHarmonicTolerance;
            for (int32_t i = from; i < to; ++i) {
                if (rising && freqs[i] >= kRunAbove * target) break;
                if (peak_used.data[i]) continue;
                const float dist = std::fabs((freqs[i] - target) / target);
                if (dist < nearest) {
                    nearest = dist;
                    found = i;
                } else if (rising && freqs[i] >= target) {
                    break;
                }
            }
            if (found >= 0) {
                peak_used.data[found] = 1;
                while (unused_from < peaks && peak_used.data[unused_from]) ++unused_from;
                divisor_scores.data[h] += peak_shares.data[found];
            }
        }
    };

    // 8. A divisor is taken only when its score beats the best so far by more
    // than 2 dB. A score is a float sum of distinct peaks' shares, so it is at
    // most the exact sum of all of them times (1 + 2^-24)^peaks, the most its
    // rounding can add (bounded here by exp(1.2e-7 peaks)); a divisor that
    // cannot beat the best even so, by a margin far above the error of log10f,
    // is not scored and keeps the score 0, which does not beat it either.
    const double score_bound = share_sum * std::exp(1.2e-7 * static_cast<double>(peaks));
    const double score_bound_db = 20.0 * std::log10(score_bound);
    auto cannot_beat = [&](float ref) {
        const float needed = ref + kDivisorGainDb;
        return std::isfinite(needed) && std::isfinite(score_bound) &&
               score_bound_db < static_cast<double>(needed) - kBoundMarginDb;
    };
    score(1);
    float ref = db(divisor_scores.data[1]);
    int32_t chosen = 1;
    for (int32_t h = 2; h <= kDivisors; ++h) {
        if (cannot_beat(ref)) continue;
        score(h);
        const float level = db(divisor_scores.data[h]);
        if (level > ref + kDivisorGainDb) {
            ref = level;
            candidates.push(f_p / static_cast<float>(h));
            chosen = h;
        }
    }
    f_p = f_p / static_cast<float>(chosen);

    // 9. Clamp and remember the latest estimates.
    const float c = f_p < f0_min ? f0_min : std::min(f0_max, f_p);
    if (history.count == kHistory) history.pop();
    history.push(c);

    // 10. Median: rank count/2 of the history in ascending order.
    float med = c;
    if (history.count > 1) {
        history.copy_to(median_work);
        std::sort(median_work.data, median_work.data + median_work.len);
        med = median_work.data[median_work.len / 2];
    }

    // 11. The improving sub-multiple nearest the median; earlier divisors win ties.
    float out = c;
    if (candidates.count > 0) {
        out = candidates.at(0);
        float nearest = std::fabs(out - med);
        for (int32_t i = 1; i < candidates.count; ++i) {
            const float dist = std::fabs(candidates.at(i) - med);
            if (dist < nearest) {
                nearest = dist;
                out = candidates.at(i);
            }
        }
    }
    *f0 = out < f0_min ? f0_min : std::min(f0_max, out);
}
