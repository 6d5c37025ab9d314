// Transform::estimate_lag: lag of the current frame against the previous
// output segment, by circular cross-correlation and a parabolic peak.
#include <cmath>
#include <mutex>

#include "fft/fft.h"
#include "speech/transform/transform.h"

namespace {
// Below this summed squared energy a buffer counts as silent.
constexpr float kSilence = 2.384185791015625e-07f;  // 2^-22

float energy(const FloatBuffer& b) {
    float sum = 0.0f;
    for (int32_t i = 0; i < b.len; ++i) sum += b.data[i] * b.data[i];
    return sum;
}
}  // namespace

float Transform::estimate_lag(const FloatBuffer& resampled_frame, const FloatBuffer& previous_segment) {
    lag_reference.len = 0;
    lag_reference.append(resampled_frame.data + (inner_offset - hop), inner_len);
    // Silent frames return lag 0 before lag_frames is counted, so they leave the score unchanged.
    if (energy(previous_segment) < kSilence) return 0.0f;
    if (energy(lag_reference) < kSilence) return 0.0f;

    const int32_t n = inner_fft_size;
    {
        // The shared plan cache is held locked across both get_plan and xcorr.
        std::lock_guard<std::mutex> guard(tarnwell::fft_forward_single.mutex);
        tarnwell::FFTPlanSingle* plan = tarnwell::fft_forward_single.get_plan(n, false);
        plan->xcorr(lag_reference, previous_segment, correlation, n);
    }

    // Peak over the lags -max_lag .. max_lag; the earlier index wins ties.
    const float* c = correlation.data;
    // Indices 0 to max_lag are positive lags and n - max_lag to n - 1 are negative ones. Scanning
    // in this order with a strict > keeps the earlier index on ties.
    int32_t index = 0;
    float best = c[0];
    for (int32_t i = 1; i <= max_lag; ++i)
        if (c[i] > best) {
            best = c[i];
            index = i;
        }
    for (int32_t i = n - max_lag; i < n; ++i)
        if (c[i] > best) {
            best = c[i];
            index = i;
        }

    // An index above n / 2 wraps to a negative lag: with n = 512, index 510 gives -2.
    const float whole = static_cast<float>(index > n / 2 ? index - n : index);
    float lag = whole;
    const float prev = c[index == 0 ? n - 1 : index - 1];
    const float cur = c[index];
    const float next = c[index == n - 1 ? 0 : index + 1];
    bool failed = false;
    // Fits a parabola through the three samples around the peak. With prev 1, cur 3 and next 2, a
    // = -1.5 and the offset is -((3 - 1) - 1.5) / -3, about +0.167.
    if (cur > prev && cur > next) {
        const float a = (next + prev - 2.0f * cur) * 0.5f;
        lag += -((cur - prev) + a) / (2.0f * a);
        // Overflowing correlations can leave no usable vertex.
        if (!std::isfinite(lag)) {
            lag = whole;
            failed = true;
        }
    } else {
        failed = true;
    }
    const float limit = static_cast<float>(max_lag);
    // A lag clamped to the search range counts as a failure, like a missing vertex.
    if (lag > limit) {
        lag = limit;
        failed = true;
    } else if (lag < -limit) {
        lag = -limit;
        failed = true;
    }
    // Only non-silent frames are counted, whether they succeed or fail.
    lag_frames += 1;
    if (failed) lag_failures += 1;
    return lag;
}
