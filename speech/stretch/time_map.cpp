/*
 * Checks that each curve's times and values pair up, then copies the curves into the transform and
 * points its readers at the copies; with a tsfs curve, the psfs or set_f0s values are paired with
 * the computed output times of the tsfs points instead of their own times.
 */
#include "speech/stretch/time_map.h"

#include <stdexcept>
#include <string>

#include "speech/stretch/stretch_to_rate.h"
#include "speech/transform/transform.h"

namespace {

void require_pairs(const char* name, int32_t times, int32_t values, const char* what) {
    if (times != values) throw std::invalid_argument(std::string(name) + what);
}

constexpr const char* kOwnTimes = ": the curve needs as many values as times.";
constexpr const char* kTsfsTimes = ": with a tsfs curve, the values need one entry per tsfs time.";

}  // namespace

void build_time_map(const FloatBuffer& tsfs_ts, const FloatBuffer& tsfs_vs, const FloatBuffer& psfs_ts,
                    const FloatBuffer& psfs_vs, const FloatBuffer& set_f0s_ts, const FloatBuffer& set_f0s_vs,
                    Transform& t) {
    if (tsfs_vs.len >= 1) {
        require_pairs("tsfs", tsfs_ts.len, tsfs_vs.len, kOwnTimes);
        if (psfs_vs.len >= 1) {
            require_pairs("psfs", tsfs_ts.len, psfs_vs.len, kTsfsTimes);
        } else if (set_f0s_vs.len >= 1) {
            require_pairs("set_f0s", tsfs_ts.len, set_f0s_vs.len, kTsfsTimes);
        }
        t.tsf_values.copy_of(tsfs_vs);
        t.time_map.reset(tsfs_ts.len);
        const int32_t n = tsfs_ts.len;
        float* map = t.time_map.data;
        // The first point lands at its input time divided by the first rate, which holds before
        // the curve starts.
        map[0] = tsfs_ts.data[0] / stretch_to_rate(tsfs_vs.data[0]);
        for (int32_t i = 1; i < n; ++i) {
            // The rate moves linearly in output time between points, so a segment's output
            // duration is its input span over the mean of its end rates: stretch values 0 and 1
            // (rates 1 and 0.5) over 1 s of input give 1/0.75, about 1.333 s.
            const float mean_rate = (stretch_to_rate(tsfs_vs.data[i - 1]) + stretch_to_rate(tsfs_vs.data[i])) * 0.5f;
            map[i] = map[i - 1] + (tsfs_ts.data[i] - tsfs_ts.data[i - 1]) / mean_rate;
        }
        t.time_map.len = n;
        t.tsf_curve.set(&t.time_map, &t.tsf_values);
        if (psfs_vs.len >= 1) {
            t.psf_times.copy_of(t.time_map);
            t.psf_values.copy_of(psfs_vs);
            t.psf_curve.set(&t.psf_times, &t.psf_values);
        } else if (set_f0s_vs.len >= 1) {
            t.set_f0_times.copy_of(t.time_map);
            t.set_f0_values.copy_of(set_f0s_vs);
            t.set_f0_curve.set(&t.set_f0_times, &t.set_f0_values);
        }
        return;
    }
    // Without tsfs, only the first curve present is set, psfs ahead of set_f0s.
    if (psfs_vs.len >= 1) {
        require_pairs("psfs", psfs_ts.len, psfs_vs.len, kOwnTimes);
        t.psf_times.copy_of(psfs_ts);
        t.psf_values.copy_of(psfs_vs);
        t.psf_curve.set(&t.psf_times, &t.psf_values);
    } else if (set_f0s_vs.len >= 1) {
        require_pairs("set_f0s", set_f0s_ts.len, set_f0s_vs.len, kOwnTimes);
        t.set_f0_times.copy_of(set_f0s_ts);
        t.set_f0_values.copy_of(set_f0s_vs);
        t.set_f0_curve.set(&t.set_f0_times, &t.set_f0_values);
    }
}
