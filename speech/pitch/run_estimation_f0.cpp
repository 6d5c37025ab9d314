/*
 * Estimates F0 over a whole signal: the options are read and checked into an F0Params record, the
 * frame count is checked against the result ring before any work, then an F0Estimator is
 * configured and run over the input. Its per-frame times, F0 values and voicing values are packed
 * into out as triples. The frame count is checked first so that an oversized input fails before
 * the estimator allocates anything.
 */
#include "speech/pitch/run_estimation_f0.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "speech/pitch/f0_estimator.h"

namespace {

// Most frames a result ring of three values per frame can hold.
constexpr int64_t kMaxFrames = std::numeric_limits<int32_t>::max() / 3;

// Frames that process() takes from n samples: frame k covers the padded
// stream positions k * hop .. k * hop + winlen - 1, for any hop.
int64_t frame_count(int64_t n, int64_t winlen, int64_t hop, bool first_frame_at_t0) {
    // Example: n = 1000, winlen = 640, hop = 80, first frame at t0: total = 1000 + 319 = 1319,
    // giving 1 + 679 / 80 = 9 frames.
    const int64_t total = n + (first_frame_at_t0 ? (winlen - 1) / 2 : 0);
    if (total < winlen) return 0;
    return 1 + (total - winlen) / hop;
}

}  // namespace

F0Params read_f0_params(const OptionMap& options, float fs) {
    F0Params params{{fs, -1, -1, true, 0, 0}, kDefaultF0Min, kDefaultF0Max};
    read_option(options, "first_frame_at_t0", params.first_frame_at_t0);
    read_option(options, "winlen", params.winlen);
    read_option(options, "timestep", params.timestep);
    read_option(options, "f0_min", params.f0_min);
    read_option(options, "f0_max", params.f0_max);
    // Whether each bound appears among the options decides which bound an empty F0 range error
    // blames.
    check_f0_params(params, options.count("f0_min") != 0, options.count("f0_max") != 0);
    return params;
}

void check_f0_frame_count(int64_t n, const F0Params& params) {
    const F0Lengths lengths = f0_lengths(params);
    if (frame_count(n, lengths.winlen, lengths.timestep, params.first_frame_at_t0) <= kMaxFrames) return;
    // A negative timestep means the hop was defaulted, so the error blames fs.
    if (params.timestep < 0)
        throw std::invalid_argument("fs: the default hop (5 ms) gives more frames than the result can hold (at most "
                                    "715827882); give timestep, or split the input.");
    throw std::invalid_argument("timestep: the hop is too short for the input: it gives more frames than the "
                                "result can hold (at most 715827882); raise timestep, or split the input.");
}

void run_estimation_f0(FloatRing& in, FloatRing& out, CurveMap&, const OptionMap& options, float fs) {
    F0Params params = read_f0_params(options, fs);
    check_f0_frame_count(in.count, params);

    auto estimator = std::make_unique<F0Estimator>();
    estimator->configure(params);
    // configure has written the resolved window and hop back into params, so no negative length
    // reaches frame_count.
    const int64_t expected = frame_count(in.count, params.winlen, params.timestep, params.first_frame_at_t0);
    estimator->frame_times.reserve(static_cast<size_t>(expected));
    estimator->f0_values.reserve(static_cast<size_t>(expected));
    estimator->voicing_values.reserve(static_cast<size_t>(expected));
    estimator->process(in);

    // The frame count was capped at 715827882, so 3 * frames fits in int32_t.
    const int32_t frames = static_cast<int32_t>(estimator->f0_values.size());
    out.reset(3 * frames);
    for (int32_t j = 0; j < frames; ++j) {
        out.push(estimator->frame_times[j]);
        out.push(estimator->f0_values[j]);
        out.push(estimator->voicing_values[j]);
    }
}
