#include "speech/pitch/f0_estimator.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "fft/fft.h"
#include "speech/framing/blackman_window.h"
#include "speech/pitch/window_response.h"

namespace {

constexpr int32_t kMinWindow = 9;          // N >= 32, as the analyser needs
// Longest window and hop. At 2^16 a call on a short input takes about 30 ms
// and 20 MB (the window response alone is an FFT of 8N = 2^20 points); the
// former 2^26 took about 5 GB.
constexpr int32_t kMaxWindow = 65536;
// Work per input sample: a frame (an FFT of N = 2 next_pow2(winlen) points and
// the pitch analysis of its bins) every timestep samples. winlen^2 / timestep
// up to 2^26 keeps the worst case to a few seconds per second of input at
// audio rates (bench/bench_size_bounds.py) and admits the longest window at
// the default hop of 16 kHz. The transform's F0 pass always meets it: its
// window is the transform's analysis segment, and the transform bounds
// frame^2 / hop by the same figure.
constexpr int64_t kMaxFrameWork = int64_t{1} << 26;
// Largest sample rate for a defaulted window or hop: the default window
// (40 ms) stays within kMaxWindow.
constexpr float kMaxDefaultRate = 1638400.0f;
constexpr int32_t kResponseOversampling = 8;

}  // namespace

F0Lengths f0_lengths(const F0Params& params) {
    const double window = 2.0 * (static_cast<double>(params.fs) * 0.02);
    return {params.winlen < 0 ? static_cast<int32_t>(window) : params.winlen,
            params.timestep < 0 ? samples_for_duration(params.fs, 0.005) : params.timestep};
}

void check_f0_params(const F0Params& params, bool f0_min_given, bool f0_max_given) {
    const float fs = params.fs;
    if (!(std::isfinite(fs) && fs > 0.0f))
        throw std::invalid_argument("fs: the sample rate must be a finite number above 0 Hz.");
    // Below 1 Hz the response table's entries per Hz (8N / fs) overflow.
    if (fs < 1.0f) throw std::invalid_argument("fs: the sample rate must be at least 1 Hz.");
    // A defaulted length that does not fit is the sample rate's fault: the
    // texts name fs and the option to give instead.
    const bool window_defaulted = params.winlen < 0;
    const bool hop_defaulted = params.timestep < 0;
    check_default_rate(fs, kMaxDefaultRate, "40 ms", window_defaulted, hop_defaulted);
    const F0Lengths lengths = f0_lengths(params);
    const int32_t winlen = lengths.winlen;
    const int32_t hop = lengths.timestep;
    check_window_and_hop(winlen, hop, window_defaulted, hop_defaulted,
                         {kMinWindow, "40 ms", "225 Hz", "winlen: the window must be at least 9 samples."}, kMaxWindow);
    if (int64_t{winlen} * winlen > kMaxFrameWork * hop) {
        if (hop_defaulted)
            throw std::invalid_argument(
                "winlen: the window is too long for the default hop (winlen^2 / timestep must not exceed 2^26 "
                "samples); give timestep.");
        throw std::invalid_argument(
            "timestep: the hop is too short for the window (winlen^2 / timestep must not exceed 2^26 samples).");
    }
    check_f0_range(params.f0_min, params.f0_max, f0_min_given, f0_max_given);
}

F0Estimator::~F0Estimator() { delete analyser; }

F0Estimator& F0Estimator::configure(F0Params& params) {
    check_f0_params(params);
    params.winlen = f0_lengths(params).winlen;
    AnalysisFramer::configure(params);

    const int32_t winlen = window.len;
    fft_size = 2 * tarnwell::next_pow2(winlen);
    tarnwell::fft_forward_single.create_plan(fft_size, true);
    fill_normalised_blackman(window, winlen);

    const int32_t m = kResponseOversampling * fft_size;
    build_window_response(window, m, window_response);
    bins_per_hz = static_cast<float>(m) / fs;

    windowed.reset(winlen);
    windowed.len = winlen;
    spectrum.reset(fft_size / 2 + 1);
    spectrum.len = fft_size / 2 + 1;

    std::unique_ptr<PitchAnalyser> fresh(
        PitchAnalyser::create({params.fs, fft_size, params.f0_min, params.f0_max}));
    delete analyser;
    analyser = fresh.release();
    frame_times.clear();
    f0_values.clear();
    voicing_values.clear();
    return *this;
}

void F0Estimator::on_frame(const FloatBuffer& frame, FrameFlags&, int64_t sample_counter) {
    frame_times.push_back(static_cast<float>(sample_counter) / fs);
    windowed.len = frame.len;
    for (int32_t i = 0; i < frame.len; ++i) windowed.data[i] = frame.data[i] * window.data[i];
    tarnwell::rfft(tarnwell::fft_forward_single, windowed, spectrum, fft_size);
    float f0 = -1.0f;
    float voicing = -1.0f;
    analyser->analyse_frame(spectrum, window_response, &f0, &voicing, bins_per_hz);
    f0_values.push_back(f0);
    voicing_values.push_back(voicing);
}
