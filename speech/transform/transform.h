// Transform: the spectral speech transform, an overlap-add frame engine whose
// per-frame hook resynthesises an inner segment of each frame with time
// stretch (a queue of frames), pitch scaling (resampling), target F0,
// envelope correction, band equalisation, lag alignment and phase
// randomisation. Created with new, set up once, streamed, destroyed.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/ring.h"
#include "speech/framing/ola_framer.h"
#include "speech/spectral/sinc_table.h"
#include "speech/stretch/curve.h"
#include "speech/stretch/frame_fifo.h"
#include "speech/stretch/stretch_map.h"
#include "speech/transform/segment_reach.h"
#include "speech/transform/transform_params.h"

#include "speech/level/ceilings.h"
#include "speech/level/edge_taper.h"
#include "speech/level/output_reach.h"
#include "speech/spectral/band_analyser.h"
#include "speech/spectral/normal_source.h"

class PitchAnalyser;
class EnvelopeEstimator;
class InputFrameLevel;

class Transform : public OLAFramer {
public:
    int32_t verbose = 0;
    int32_t frame_fft_size = 0;     // N_main: FFT size of the frame spectrum
    int32_t inner_len = -1;         // W2: length of the resynthesised inner segment
    int32_t inner_fft_size = 0;     // N_in: FFT size of the inner segment and the correlation
    int32_t inner_offset = -1;      // start of the inner segment within the frame
    int32_t max_lag = -1;           // largest lag accepted by the lag estimation
    SegmentReach segment_reach;     // what the segments read of a frame, and the resampler's taps
    ComplexBuffer spectrum;         // X
    int32_t analysis_fft_size = -1; // N_an
    int32_t analysis_offset = -1;   // start of the analysis segment within the frame
    FloatBuffer analysis_frame;
    FloatBuffer analysis_window;    // normalised Blackman window of A points
    ComplexBuffer analysis_spectrum;  // Y
    float bins_per_hz = -1.0f;
    FloatBuffer window_response;    // dB response of analysis_window
    PitchAnalyser* pitch_analyser = nullptr;
    EnvelopeEstimator* envelope_estimator = nullptr;
    FloatBuffer envelope;
    FloatBuffer envelope_positions;  // envelope index of each frame-spectrum bin
    EdgeTaper edge_taper;           // frame ends of a frame whose correction lowers the envelope (off when none can)
    float esf = 1.0f;
    bool esp = true;
    float constant_f0 = 0.0f;
    SincTable sinc;
    float psf_limit = -1.0f;
    float psf = 1.0f;
    float ps_lowpass_slope = -0.02f;
    FloatBuffer resampled;          // R
    FloatBuffer resample_positions; // frame position that each sample of R reads
    FloatBuffer psf_times, psf_values;
    Curve psf_curve;
    float set_f0 = -1.0f;
    FloatBuffer set_f0_times, set_f0_values;
    Curve set_f0_curve;
    float tsf = 0.0f;
    float stretch_acc = 0.0f;
    FloatBuffer fifo_frame;
    int32_t frames_needed = -1;
    int32_t ts_bdt_frames = -1;
    int32_t ts_bdt_cap = -1;
    float ts_ffb = 0.0f;
    bool first_call = true;
    int64_t start_pos = 0;
    FrameFifo fifo;
    FloatBuffer time_map, tsf_values;
    Curve tsf_curve;
    // A tsfs curve whose value changes, or one beside a constant stretch: the
    // queue then follows the map from input to output time instead of
    // counting repeats and drops.
    bool follow_stretch_map = false;
    FloatBuffer tsf_input_times;    // the tsfs curve's own times
    FloatBuffer landing_times;      // beside a constant stretch: output time (s) where each tsfs point lands
    StretchMap stretch_map;         // reads (tsf_input_times, time_map, tsf_values)
    int64_t map_delay = 0;          // samples the refill has held the output back
    int64_t refill_owed = 0;        // hops of hold-back the refill has granted but not yet applied
    double refill_pace = 0.0;       // fraction of a hop of granted hold-back that is due to be applied
    float hf_limit_width = -1.0f;
    FloatBuffer segment;            // G
    FloatBuffer out_segment;        // S
    FloatBuffer lag_reference;
    FloatBuffer correlation;
    int64_t lag_failures = 0;
    int64_t lag_frames = 0;
    // How far each spectral correction may lift a segment above its input
    // frame's peak, how far the final segment may reach the output above it,
    // and how far the equalisation may raise the segment's energy
    // (speech/level/ceilings.h); and the frames in which each held it.
    float envelope_ceiling = kEnvelopeCeiling;
    float band_ceiling = kBandCeiling;
    float output_ceiling = kOutputCeiling;
    float equalised_energy_ceiling = kEqualisedEnergyCeiling;
    int64_t envelope_ceiling_frames = 0;
    int64_t band_ceiling_frames = 0;
    int64_t output_ceiling_frames = 0;
    int64_t equalised_energy_ceiling_frames = 0;
    OutputReach output_reach;       // what each inner-segment position brings to the output
    bool eq = true;
    BandAnalyser bands;
    NormalSource normal;            // MT19937 seeded 5489 and its normal deviates
    float phase_rand_transition_low = 3000.0f;
    float phase_rand_transition_high = 6000.0f;
    float phase_rand_std = -1.0f;

    Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    ~Transform() override;

    // Input: the parameter record (its frame-engine fields, winlen_inner,
    // psf_max, ts_bdi, ts_bdm, ts_skip_start, f0_min, f0_max and curves).
    // Output: the engine is configured (the window length and hop in use are
    // written back into params.winlen and params.timestep), every size,
    // buffer, analyser, table, limit and curve reader is ready. Call once,
    // before process. Throws std::invalid_argument naming the option whose
    // value makes the transform impossible to build or slower than its bounds
    // allow (or the stretch, when a queue derived from it is too long, or
    // when the queue and params.reserved_beside_queue together exceed 2^31
    // samples).
    void setup(TransformParams& params);

    using OLAFramer::flush;
    using OLAFramer::process;
    // Input/Output: as OLAFramer::flush (zero-pads and takes the last frames).
    void flush(FloatRing& out) override;

    // Per-frame hook of the engine; forwards to process_frame.
    void on_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& flags,
                  int64_t sample_counter) override;

    // Input: hook called after the lag estimation of every frame but the
    // first, with the lag reference, the previous output segment, the
    // correlation and the lag. Does nothing here.
    virtual void on_features(const FloatBuffer& reference, const FloatBuffer& previous_segment,
                             const FloatBuffer& correlation, float lag);

    // Input: the current frame (WL samples), the flags (only first is read) and
    // the engine's sample counter. Output: processed holds the WL samples of
    // the windowed, lag-aligned inner segment (zero outside it).
    void process_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& flags,
                       int64_t sample_counter);

    // Input: the tsfs curve's own times and the rate of the constant stretch
    // beside it (1: none); the time map and the curve readers are built.
    // Output: the queue follows the map; beside a constant stretch the tsf,
    // psf and set_f0 curve readers read the times where the tsfs points land.
    void follow_stretch_curve(const FloatBuffer& curve_times, float beside_rate);

    // Input: the engine's current frame and sample counter.
    // Output: fifo_frame holds the frame to process in this call: zeros while
    // the queue fills, then the queued frame that the time stretch puts here.
    void take_frame(const FloatBuffer& frame, int64_t sample_counter);

    // Input: the input frame's level, whether the segment was equalised (eq
    // on, and not the stream's first frame) and the engine's sample counter.
    // Output: out_segment held to its ceilings above the input frame: an
    // equalised segment to the band ceiling (weighted by the output window)
    // and the equalised energy ceiling, then every segment to the output
    // ceiling; the counters of the ceilings that acted are raised.
    void hold_final_segment(InputFrameLevel& input, bool equalised, int64_t sample_counter);

    // Input: processed (the resynthesised frame) and resample_positions.
    // Output: resampled[from, to) by the windowed-sinc kernel (an empty or
    // reversed range does nothing).
    void resample(int32_t from, int32_t to);

    // Input: the resampled frame and the previous output segment.
    // Output: the lag in samples of the frame against that segment, within
    // +-max_lag; counts into lag_frames and lag_failures (a silent input gives 0
    // and counts nothing).
    float estimate_lag(const FloatBuffer& resampled_frame, const FloatBuffer& previous_segment);

    // Input/Output: multiplies the bins of X from low_hz up by random phase
    // factors (amount in half-turns, ramped in over [low_hz, high_hz)), drawing
    // from this transform's normal source.
    void randomize_phase(ComplexBuffer& X, float fs_hz, float low_hz, float high_hz, float amount);
};
