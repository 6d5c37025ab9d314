#include "speech/level/output_reach.h"

#include <algorithm>

#include "speech/level/segment_levels.h"

namespace {

constexpr double kMinWeight = 2.384185791015625e-07;  // 2^-22: the overlap-add divides by 1 below it
constexpr double kFullPart = 1e-3;                    // window from which positions take equal parts

// A position's weight in the split of the ceiling.
double part_weight(double w) { return std::min(w, kFullPart); }

double divisor(double window_sum) { return window_sum < kMinWeight ? 1.0 : window_sum; }

}  // namespace

void OutputReach::configure(const float* window, int32_t n, int32_t hop) {
    hop_ = hop;
    window_.reset(n);
    window_sums_.reset(n);
    part_sums_.reset(n);
    share.reset(n);
    reach.reset(n);
    start_reach_.reset(n);
    window_.len = window_sums_.len = part_sums_.len = share.len = reach.len = start_reach_.len = n;
    for (int32_t i = 0; i < n; ++i) {
        window_.data[i] = window[i];
        const bool first_of_class = i < hop;
        window_sums_.data[i] = window[i] + (first_of_class ? 0.0 : window_sums_.data[i - hop]);
        part_sums_.data[i] = part_weight(window[i]) + (first_of_class ? 0.0 : part_sums_.data[i - hop]);
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t last = i + ((n - 1 - i) / hop) * hop;
        const double s = window_.data[i] / divisor(window_sums_.data[last]);
        share.data[i] = static_cast<float>(s);
        reach.data[i] = static_cast<float>(s * part_sums_.data[last] / part_weight(window_.data[i]));
    }
    inner_begin_ = 0;
    while (inner_begin_ < n && window_.data[inner_begin_] < kFullPart) ++inner_begin_;
    inner_end_ = n;
    while (inner_end_ > inner_begin_ && window_.data[inner_end_ - 1] < kFullPart) --inner_end_;
    double ratio = 0.0;
    for (int32_t i = inner_begin_; i < inner_end_; ++i)
        ratio = std::max(ratio, static_cast<double>(reach.data[i]) / static_cast<float>(window_.data[i]));
    // With room for the roundings of |x w| and |x reach|.
    inner_ratio_ = static_cast<float>(ratio * (1.0 + 1e-5));
}

float OutputReach::level(const float* x, int64_t frame, float window_level, float limit) {
    const int32_t n = window_.len;
    if (window_level >= 0.0f && frame * hop_ >= n && window_level * inner_ratio_ <= limit) {
        const float outer = std::max(weighted_peak_level(x, reach.data, inner_begin_),
                                     weighted_peak_level(x + inner_end_, reach.data + inner_end_, n - inner_end_));
        if (outer <= limit) return std::max(outer, window_level * inner_ratio_);
    }
    return weighted_peak_level(x, reach_of_frame(frame), n);
}

const float* OutputReach::reach_of_frame(int64_t frame) {
    const int32_t n = window_.len;
    if (frame * hop_ >= n) return reach.data;
    // Position i of this segment lies where position p = i + frame x hop of
    // the first segment lies. The segments overlapping there are at the
    // positions of i's class up to p: p in the first segment, p - hop in the
    // second, and so on (the positions beyond p would be frames before the
    // first). The first segment is among them when p < n.
    for (int32_t i = 0; i < n; ++i) {
        const int64_t p = i + frame * hop_;
        double r;
        if (p < n) {
            const int32_t q = static_cast<int32_t>(p);
            const double sum = divisor(window_sums_.data[q]);
            const double first_share = window_.data[q] / sum;
            const double part = (1.0 - first_share) * part_weight(window_.data[i]) / part_sums_.data[q - hop_];
            r = (window_.data[i] / sum) / part;
        } else {
            r = reach.data[i];
        }
        start_reach_.data[i] = static_cast<float>(r);
    }
    return start_reach_.data;
}
