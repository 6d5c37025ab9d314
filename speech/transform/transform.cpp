#include "speech/transform/transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "fft/fft.h"
#include "speech/framing/blackman_window.h"
#include "speech/pitch/pitch_analyser.h"
#include "speech/pitch/window_response.h"
#include "speech/spectral/envelope_estimator.h"
#include "speech/spectral/spectral_bin_ops.h"
#include "speech/stretch/time_map.h"

namespace {

// Durations of the design, in seconds.
constexpr double kDefaultHop = 0.005;
constexpr double kInnerSegment = 0.020;
constexpr double kLagRange = 0.010;   // half the period of a 50 Hz voice
constexpr double kAnalysisSegment = 0.040;

constexpr int32_t kMinAnalysisLen = 16;       // keeps the analysis FFT at 32 points or more

// Sizes an option or the sample rate sets. A call on a short input still runs
// the flush, about frame/2/hop frames of frame-length work, so these keep it
// short: at the bounds a 64-sample call takes under a second.
constexpr float kMinRate = 1000.0f;
constexpr float kMaxRate = 768000.0f;         // the default inner segment (20 ms) stays within kMaxInner
constexpr int32_t kMaxHop = 8192;
constexpr int32_t kMaxInner = 16384;
constexpr float kMaxPitchRatio = 16.0f;       // four octaves up
constexpr int32_t kMaxFrameLen = 1 << 17;
constexpr double kMaxFlushWork = 67108864.0;  // 2^26: frame^2 / hop, twice the flush's frame samples
constexpr int32_t kMaxQueueFrames = 1 << 22;
constexpr int64_t kMaxQueueSamples = std::numeric_limits<int32_t>::max();

constexpr int32_t kSincHalfWidth = 5;         // 5 taps per output sample
constexpr float kSincRolloff = 0.5f;
constexpr float kHighBandLimitWidth = 100.0f;  // Hz
constexpr float kEnvelopeOrderF0 = 100.0f;     // Hz: cepstral order while no F0 is known
// A frame whose envelope correction lowers the envelope lifts the band above
// a band-limited voice's last harmonic, where the envelope falls to its floor,
// by up to about 90 dB; its spectrum is taken with its ends tapered over this
// length (speech/level/edge_taper.h), and the frames of such a call keep at least
// this much beyond the segments they read.
constexpr double kEdgeTaper = 0.010;           // s, on each side
constexpr bool kLoudnessWeightedBands = true;

[[noreturn]] void refuse(const std::string& text) { throw std::invalid_argument(text); }

// Hann window strictly positive over the inner segment: w[i] = sin^2(pi (i+1)/(n+1)).
void fill_inner_window(FloatBuffer& window, int32_t offset, int32_t n) {
    window.fill(0.0f);
    const double two_pi = 6.283185307179586;
    for (int32_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i + 1) / static_cast<double>(n + 1);
        window.data[offset + i] = static_cast<float>(0.5 - 0.5 * std::cos(two_pi * x));
    }
}

// The bounds a stretch's sizes can pass: the queue's 2^22 hops, the
// queue's 2^31 samples, and the 2^31 samples of everything a call reserves.
enum class StretchBound { QueueHops, QueueSamples, Reservation };

// Text for a stretch too long for one call. It names the setting the queue
// sizes were derived from ("tsf" or "tsfs"); a tsfs curve that reaches past
// the input's end sets the output length by its extent, which splitting the
// input does not shorten, so it is named for that. A backlog that the caller
// gave beyond the stretch's own sets the sizes derived from it (the output
// room, and the queue room of a slow-down), so ts_bdi is named then. Without
// a stretch setting the text names none.
std::string stretch_too_long(const TransformParams& params, StretchBound bound) {
    const char* needs = bound == StretchBound::QueueHops
                            ? "a frame queue of more than 2^22 hops (20971.52 s at the default 5 ms hop)"
                        : bound == StretchBound::QueueSamples
                            ? "a frame queue of more than 2^31 samples (8 GiB)"
                            : "more than 2^31 samples (8 GiB) for its output, padding and frame queue";
    if (params.backlog_from_option)
        return std::string("ts_bdi: the backlog is too long: with it the time stretch needs ") + needs +
               "; lower ts_bdi.";
    if (params.curve_past_input)
        return std::string("tsfs: the curve reaches past the input's end and needs ") + needs +
               "; end the curve nearer the input's end: splitting the input does not shorten the curve.";
    if (params.stretch_key != nullptr)
        return std::string(params.stretch_key) + ": the time stretch needs " + needs +
               "; split the input into shorter calls.";
    return bound == StretchBound::Reservation
               ? "The time stretch is too long for one call: its output, padding and frame queue would exceed 2^31 "
                 "samples (8 GiB); split the input into shorter calls."
               : "The time stretch is too long for one call: its frame queue would exceed 2^31 samples (8 GiB); "
                 "split the input into shorter calls.";
}

// Frames needed to cover a duration in seconds, rounded up; refuses a value
// that is negative, not finite or beyond 2^22 hops, naming the option when
// the caller gave it, else the stretch setting it was derived from.
int32_t frames_for(float seconds, float fs, int32_t hop, const char* option, bool given,
                   const TransformParams& params) {
    if (!(seconds >= 0.0f) || !std::isfinite(seconds))
        refuse(std::string(option) + ": the duration must be a finite number of seconds >= 0.");
    // Single precision, as the operation computes its own frame counts.
    const float frames = std::ceil((seconds * fs) / static_cast<float>(hop));
    if (!(frames <= static_cast<float>(kMaxQueueFrames))) {
        if (!given && params.stretch_key != nullptr)
            refuse(stretch_too_long(params, StretchBound::QueueHops));
        refuse(std::string(option) +
               ": the duration is too long: it must be at most 2^22 hops (20971.52 s at the default 5 ms hop).");
    }
    return static_cast<int32_t>(frames);
}

// Largest pitch ratio of a psfs curve that the frames use (values outside
// (0, inf) leave the pitch unchanged); 0 without a curve.
float largest_curve_ratio(const FloatBuffer& values) {
    float largest = 0.0f;
    for (int32_t i = 0; i < values.len; ++i) {
        const float q = values.data[i];
        if (q > largest && q < INFINITY) largest = q;
    }
    return largest;
}

// Frame arithmetic: what the segments read (speech/transform/segment_reach.h)
// about the frame's centre at the ratio, or at guard_ratio with `guard`
// samples beyond it if that reaches further, with the resampler's taps, on
// each side; at least the analysis segment.
double frame_for(double ratio, double guard_ratio, double guard, const SegmentReach& segments, int32_t analysis_len) {
    const double extent = static_cast<double>(segments.extent);
    const double reach = std::max(std::ceil(std::max(ratio, 1.0) * extent), std::ceil(guard_ratio * extent) + guard) +
                         segments.taps + 1;
    return std::max(2.0 * reach + 1.0, static_cast<double>(analysis_len));
}

// Frame length for the hop, the inner segment and the lag range: the inner
// segment and the lag range (or hop), read back about the segment's centre at
// the largest pitch ratio, stay inside the frame with the resampler's taps,
// and so does the analysis segment.
// The largest ratio is psf_max or a larger psfs value (curve values are not
// limited). Refuses ratios, frames and flushes beyond the bounds.
int32_t frame_length(const TransformParams& params, int32_t hop, const SegmentReach& segments, int32_t analysis_len) {
    const float curve_ratio = largest_curve_ratio(params.psfs_vs);
    const bool from_curve = curve_ratio >= params.psf_max;
    const float ratio = from_curve ? curve_ratio : params.psf_max;
    if (ratio > kMaxPitchRatio)
        refuse(from_curve ? "psfs: the pitch ratios must be at most 16."
                          : "psf_max: the pitch ratio limit must be at most 16.");
    const double frame = frame_for(ratio, 0.0, 0.0, segments, analysis_len);
    if (frame > kMaxFrameLen)
        refuse(from_curve ? "psfs: the frame for the curve's largest pitch ratio would exceed 131072 samples; "
                            "lower the ratios, winlen_inner or timestep."
                          : "psf_max: the frame for this pitch ratio limit would exceed 131072 samples; "
                            "lower psf_max, winlen_inner or timestep.");
    if (frame * frame > kMaxFlushWork * hop) {
        if (params.timestep >= 0)
            refuse("timestep: the hop is too short for the frame (frame^2 / hop must not exceed 2^26 samples); "
                   "raise timestep or lower psf_max, psfs or winlen_inner.");
        // The hop is defaulted: blame the option that made the frame long.
        if (params.winlen_inner > 0)
            refuse("winlen_inner: the inner segment is too long for the default hop (5 ms): frame^2 / hop must "
                   "not exceed 2^26 samples; lower winlen_inner, psf_max or psfs, or give timestep.");
        refuse(from_curve ? "psfs: the frame for the curve's largest pitch ratio is too long for the default hop "
                            "(5 ms): frame^2 / hop must not exceed 2^26 samples; lower the ratios, or give timestep."
                          : "psf_max: the frame for this pitch ratio limit is too long for the default hop (5 ms): "
                            "frame^2 / hop must not exceed 2^26 samples; lower psf_max, or give timestep.");
    }
    return static_cast<int32_t>(frame);
}

// Frame of a call whose envelope correction can lower the envelope: the plain
// frame, widened where needed so that at every ratio below the lowering limit
// (up to the frame's own ratio) the taper and one sample for the rounding of
// the read positions fit beyond the segments read, if the bounds on the frame,
// the flush and the queue allow it; else the plain frame.
int32_t tapered_frame_length(const TransformParams& params, int32_t hop, const SegmentReach& segments,
                             int32_t analysis_len, int32_t plain, int64_t queue_frames, int32_t taper) {
    const double ratio = std::max(largest_curve_ratio(params.psfs_vs), params.psf_max);
    const double lowering = std::min(static_cast<double>(params.lowering_ratio), std::max(ratio, 1.0));
    const double frame = frame_for(ratio, lowering, taper + 1.0, segments, analysis_len);
    if (!(frame > plain) || frame > kMaxFrameLen || frame * frame > kMaxFlushWork * hop) return plain;
    const int32_t wl = static_cast<int32_t>(frame);
    if (queue_frames * wl + params.reserved_beside_queue > kMaxQueueSamples) return plain;
    return wl;
}

// Text for a frame queue beyond 2^31 samples, alone (QueueSamples) or with
// the output and padding the call reserves beside it (Reservation), naming
// what made it long: the queue's larger part, the backlog (ts_bdi) or the
// room (ts_bdm), when the caller set it, else the stretch the sizes were
// derived from. (The default room of 1 s stays below 2^31 samples: the frame
// is at least 0.04 fs and frame^2 / hop at most 2^26.)
std::string queue_too_long(const TransformParams& params, bool backlog_larger, StretchBound bound) {
    const char* exceeds = bound == StretchBound::QueueSamples
                              ? ": the frame queue would exceed 2^31 samples (8 GiB)."
                              : ": the frame queue, output and padding would exceed 2^31 samples (8 GiB).";
    if (backlog_larger && params.ts_bdi_given) return std::string("ts_bdi: the backlog is too long") + exceeds;
    if (!backlog_larger && params.ts_bdm_given) return std::string("ts_bdm: the queue room is too long") + exceeds;
    return stretch_too_long(params, bound);
}

void make_buffer(FloatBuffer& b, int32_t n) {
    b.reset(n);
    b.len = n;
    b.fill(0.0f);
}

}  // namespace

Transform::Transform() = default;

Transform::~Transform() {
    bands.clear();
    delete envelope_estimator;
    envelope_estimator = nullptr;
    delete pitch_analyser;
    pitch_analyser = nullptr;
}

void Transform::setup(TransformParams& params) {
    const float rate = params.fs;
    if (!(rate >= kMinRate && rate <= kMaxRate))
        refuse("fs: the transform needs a sample rate between 1000 Hz and 768000 Hz.");

    // Hop and inner segment.
    const bool hop_given = params.timestep >= 0;
    const int32_t h = hop_given ? params.timestep : samples_for_duration(rate, kDefaultHop);
    if (h < 1) refuse("timestep: the hop must be at least 1 sample.");
    if (h > kMaxHop) refuse("timestep: the hop must be at most 8192 samples.");
    int32_t w2;
    if (params.winlen_inner > 0) {
        w2 = params.winlen_inner;
        if (w2 > kMaxInner) refuse("winlen_inner: the inner segment must be at most 16384 samples.");
        if (w2 < 2) refuse("winlen_inner: the inner segment must hold at least 2 samples.");
        if (w2 < h) refuse("winlen_inner: the inner segment must be at least as long as the hop (timestep).");
    } else {
        // Twice the hop at least, so that every output sample is covered by two segments.
        w2 = std::max(samples_for_duration(rate, kInnerSegment), 2 * h);
        if (w2 > kMaxInner) refuse(hop_given ? "timestep: the hop is too long for the inner segment."
                                             : "fs: the sample rate is too high for the transform.");
    }
    const float limit = params.psf_max;
    if (!(limit > 0.0f) || !std::isfinite(limit))
        refuse("psf_max: the pitch ratio limit must be a finite number above 0.");
    check_f0_range(params.f0_min, params.f0_max, params.f0_min_given, params.f0_max_given);
    const int32_t lag_range = std::max(samples_for_duration(rate, kLagRange), 1);
    const int32_t fft_in = tarnwell::next_pow2(std::max(w2 + lag_range, 2 * lag_range + 1));
    const int32_t analysis_len = std::max(samples_for_duration(rate, kAnalysisSegment), kMinAnalysisLen);
    const SegmentReach reach = SegmentReach::of(w2, lag_range, h, kSincHalfWidth);
    int32_t wl = frame_length(params, h, reach, analysis_len);

    // Queue: the backlog a speed-up needs and the room a slow-down needs.
    const int32_t backlog = frames_for(params.ts_bdi, rate, h, "ts_bdi", params.ts_bdi_given, params);
    const int32_t growth = std::max(frames_for(params.ts_bdm, rate, h, "ts_bdm", params.ts_bdm_given, params), 1);
    const int64_t queue_frames = int64_t{backlog} + growth + 1;
    const int32_t taper = params.lowering_ratio > 0.0f ? std::max(samples_for_duration(rate, kEdgeTaper), 1) : 0;
    if (taper > 0) wl = tapered_frame_length(params, h, reach, analysis_len, wl, queue_frames, taper);
    const int64_t queue_samples = queue_frames * wl;
    if (queue_samples > kMaxQueueSamples)
        refuse(queue_too_long(params, backlog >= growth, StretchBound::QueueSamples));
    // Beside the call's reservation the queue names a cause only where it is the larger share.
    if (queue_samples + params.reserved_beside_queue > kMaxQueueSamples)
        refuse(queue_samples >= params.reserved_beside_queue
                   ? queue_too_long(params, backlog >= growth, StretchBound::Reservation)
                   : stretch_too_long(params, StretchBound::Reservation));

    // Frame engine: window length and hop written back; the queue latency is
    // discarded at the start and made up at the end when asked.
    params.winlen = wl;
    params.timestep = h;
    if (params.ts_skip_start) {
        params.start_offset = backlog * h;
        params.end_offset = backlog * h;
    }
    configure(params);

    frame_fft_size = tarnwell::next_pow2(wl);
    inner_len = w2;
    inner_fft_size = fft_in;
    inner_offset = wl / 2 - w2 / 2;
    max_lag = lag_range;
    segment_reach = reach;
    // Zero outside the inner segment: the engine divides by exactly the
    // weights of the segments it adds.
    fill_inner_window(window, inner_offset, w2);
    find_window_support();
    output_reach.configure(window.data + inner_offset, w2, h);

    // Analysis segment, centred, with the F0 estimator's window and table.
    analysis_fft_size = 2 * tarnwell::next_pow2(analysis_len);
    analysis_offset = (wl - analysis_len) / 2;
    analysis_window.reset(analysis_len);
    fill_normalised_blackman(analysis_window, analysis_len);
    make_buffer(analysis_frame, analysis_len);
    const int32_t response_fft = 8 * analysis_fft_size;
    build_window_response(analysis_window, response_fft, window_response);
    bins_per_hz = static_cast<float>(response_fft) / rate;

    // Analysers.
    delete pitch_analyser;
    pitch_analyser = nullptr;
    pitch_analyser = PitchAnalyser::create(PitchAnalyserParams{rate, analysis_fft_size, params.f0_min, params.f0_max});
    delete envelope_estimator;
    envelope_estimator = nullptr;
    EnvelopeEstimatorParams envelope_params{rate, analysis_fft_size, 0, kEnvelopeOrderF0};
    envelope_estimator = EnvelopeEstimator::create(envelope_params);
    bands.configure(w2, fft_in, kLoudnessWeightedBands, rate);

    // Working buffers.
    spectrum.reset(std::max(frame_fft_size, fft_in) / 2 + 1);
    analysis_spectrum.reset(analysis_fft_size / 2 + 1);
    envelope.reset(analysis_fft_size / 2 + 1);
    envelope_positions.reset(frame_fft_size / 2 + 1);
    envelope_positions.len = envelope_positions.capacity;
    const float n_an = static_cast<float>(analysis_fft_size);
    const float n_main = static_cast<float>(frame_fft_size);
    for (int32_t k = 0; k < envelope_positions.len; ++k)
        envelope_positions.data[k] = (n_an * static_cast<float>(k)) / n_main;
    correlation.reset(fft_in);
    make_buffer(fifo_frame, wl);
    make_buffer(resampled, wl);
    make_buffer(resample_positions, wl);
    edge_taper.configure(taper, wl);
    make_buffer(segment, w2);
    make_buffer(out_segment, w2);
    make_buffer(lag_reference, w2);

    sinc.build(kSincHalfWidth, kSincRolloff);

    psf_limit = limit;
    frames_needed = backlog;
    fifo.max_frames = static_cast<int32_t>(queue_frames);
    fifo.max_frame_len = wl;
    fifo.reset();
    ts_bdt_cap = fifo.max_frames;
    hf_limit_width = kHighBandLimitWidth;

    // Every plan the frames use, so that processing allocates nothing.
    for (int32_t n : {frame_fft_size, fft_in, analysis_fft_size, analysis_fft_size / 4})
        tarnwell::fft_forward_single.get_plan(n, true);
    for (int32_t n : {frame_fft_size, fft_in, analysis_fft_size / 4}) tarnwell::fft_backward_single.get_plan(n, true);

    build_time_map(params.tsfs_ts, params.tsfs_vs, params.psfs_ts, params.psfs_vs, params.set_f0s_ts,
                   params.set_f0s_vs, *this);
    // A stretch curve whose value changes, or any curve beside a constant
    // stretch other than 1, is followed through its map.
    follow_stretch_map = tsf_curve.has_values() && (values_vary(tsf_values) || params.tsf_rate != 1.0f);
    if (follow_stretch_map) follow_stretch_curve(params.tsfs_ts, params.tsf_rate);
}

void Transform::flush(FloatRing& out) { OLAFramer::flush(out); }

void Transform::on_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& flags,
                         int64_t sample_counter) {
    process_frame(frame, processed, flags, sample_counter);
}

void Transform::on_features(const FloatBuffer&, const FloatBuffer&, const FloatBuffer&, float) {}

void Transform::randomize_phase(ComplexBuffer& X, float fs_hz, float low_hz, float high_hz, float amount) {
    ::randomize_phase(X, fs_hz, low_hz, high_hz, amount, normal);
}
