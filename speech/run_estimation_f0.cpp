/*
 * Estimates F0 over a whole signal. The options override the default parameters, which are then
 * checked and used to configure an F0Estimator. The frame count is predicted before processing, so
 * that oversized inputs are refused and the three result vectors are reserved. The per-frame
 * results are then interleaved into out.
 */
#include "speech/run_estimation_f0.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "speech/f0_estimator.h"

namespace {

// Frames that process() takes from n samples: the framer takes one each time
// its ring of winlen samples is full, then keeps winlen - hop of them.
int64_t frame_count(int64_t n, const F0Params& p) {
    const int64_t w = p.winlen;
    const int64_t h = p.timestep;
    // Example: n = 1000, winlen 400 and hop 160 with first_frame_at_t0 add 199 samples, so a total
    // of 1199 gives 1 + 799/160 = 5 frames.
    const int64_t total = n + (p.first_frame_at_t0 ? (w - 1) / 2 : 0);
    if (total < w) return 0;
    // A hop wider than the window gives one frame per full window instead.
    return h <= w ? 1 + (total - w) / h : total / w;
}

}  // namespace

void run_estimation_f0(FloatRing& in, FloatRing& out, CurveMap&, const OptionMap& options, float fs) {
    F0Params params{{fs, -1, -1, true, 0, 0}, 27.5f, 3520.0f};
    read_option(options, "first_frame_at_t0", params.first_frame_at_t0);
    read_option(options, "winlen", params.winlen);
    read_option(options, "timestep", params.timestep);
    read_option(options, "f0_min", params.f0_min);
    read_option(options, "f0_max", params.f0_max);
    check_f0_params(params);

    auto estimator = std::make_unique<F0Estimator>();
    estimator->configure(params);
    const int64_t expected = frame_count(in.count, params);
    // out holds three floats per frame, so 3 * frames must stay within int32.
    if (expected > std::numeric_limits<int32_t>::max() / 3)
        throw std::length_error("The input gives more frames than the result can hold.");
    estimator->frame_times.reserve(static_cast<size_t>(expected));
    estimator->f0_values.reserve(static_cast<size_t>(expected));
    estimator->voicing_values.reserve(static_cast<size_t>(expected));
    estimator->process(in);

    // The count is what process actually produced, not the prediction.
    const int32_t frames = static_cast<int32_t>(estimator->f0_values.size());
    out.reset(3 * frames);
    for (int32_t j = 0; j < frames; ++j) {
        out.push(estimator->frame_times[j]);
        out.push(estimator->f0_values[j]);
        out.push(estimator->voicing_values[j]);
    }
}
