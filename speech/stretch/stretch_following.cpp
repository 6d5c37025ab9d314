// Transform::take_frame: the queue of frames that carries the time stretch,
// and the set-up of a queue that follows a stretch curve's map.
#include <cmath>

#include "speech/stretch/stretch_to_rate.h"
#include "speech/transform/transform.h"

namespace {

// How far from 1 the product of two rates that cancel may land: 2^-21.
constexpr double kRestTolerance = 4.76837158203125e-07;

}  // namespace

void Transform::follow_stretch_curve(const FloatBuffer& curve_times, float beside_rate) {
    tsf_input_times.copy_of(curve_times);
    stretch_map.set(&tsf_input_times, &time_map, &tsf_values, beside_rate);
    if (beside_rate == 1.0f) return;
    // The constant stretch divides every output time by its rate: the curve
    // readers take their values where the points actually land.
    landing_times.copy_of(time_map);
    for (int32_t i = 0; i < landing_times.len; ++i) landing_times.data[i] /= beside_rate;
    tsf_curve.set(&landing_times, &tsf_values);
    if (psf_curve.has_values()) psf_times.copy_of(landing_times);
    if (set_f0_curve.has_values()) set_f0_times.copy_of(landing_times);
}

void Transform::take_frame(const FloatBuffer& frame, int64_t sample_counter) {
    // Following a map, the queue must hold consecutive frames: when it is
    // full the oldest gives way, so that the newest always enters.
    if (follow_stretch_map && fifo.frame_count() >= fifo.max_frames) fifo.pop();
    fifo.push(frame);
    if (first_call && !(frames_needed < fifo.frame_count())) {
        fifo_frame.len = window.len;
        fifo_frame.fill(0.0f);
        return;
    }
    if (first_call) {
        start_pos = sample_counter;
        first_call = false;
    }
    // Curve time is output time; following a map, the refill has held the
    // output back by map_delay (0 otherwise), and the curve points land that
    // much later.
    const float t = static_cast<float>(sample_counter - start_pos - map_delay) / fs;
    if (tsf_curve.has_values()) tsf = tsf_curve.value_at(static_cast<double>(t));
    if (psf_curve.has_values()) psf = psf_curve.value_at(static_cast<double>(t));
    if (set_f0_curve.has_values()) set_f0 = set_f0_curve.value_at(static_cast<double>(t));

    // The refill acts while the stretch in force is 0: the stretch value
    // itself, or, following a map beside a constant stretch, the two rates
    // multiplied to 1. Rates that cancel miss 1 by the roundings of the
    // curve's interpolation and of each rate (within 2.5 units of 2^-24), so
    // a product within 2^-21 of 1 counts as at rest. Hops of hold-back
    // granted but not yet applied count as queued frames.
    auto at_rest = [&] {
        if (follow_stretch_map && stretch_map.constant_rate != 1.0)
            return std::fabs(static_cast<double>(stretch_to_rate(tsf)) * stretch_map.constant_rate - 1.0) <=
                   kRestTolerance;
        return tsf == 0.0f;
    };
    const bool refill = ts_ffb > 0.0f && ts_bdt_frames > fifo.frame_count() + refill_owed && at_rest();
    if (follow_stretch_map) {
        // The refill grants whole hops of hold-back, as many as the queue
        // would gain by repeating frames, up to the backlog target, and
        // applies them at ts_ffb / (1 + ts_ffb) hop per call (the front is
        // repeated meanwhile): the output plays at the refill's stretch until
        // the backlog is built, and granted and queued together grow as the
        // queue does without a map.
        if (refill) {
            stretch_acc += ts_ffb;
            if (stretch_acc >= 1.0f) {
                const int64_t shortfall = int64_t{ts_bdt_frames} - fifo.frame_count() - refill_owed;
                const float whole = std::floor(stretch_acc);
                const int64_t hops = whole < static_cast<float>(shortfall) ? static_cast<int64_t>(whole) : shortfall;
                refill_owed += hops;
                stretch_acc -= static_cast<float>(hops);
                if (stretch_acc >= 1.0f) stretch_acc = std::isfinite(stretch_acc) ? std::fmod(stretch_acc, 1.0f) : 0.0f;
            }
        }
        if (refill_owed > 0) {
            const double pace = static_cast<double>(ts_ffb) / (1.0 + static_cast<double>(ts_ffb));
            refill_pace += std::isfinite(pace) ? pace : 1.0;
            if (refill_pace >= 1.0) {
                map_delay += hop;
                --refill_owed;
                refill_pace -= 1.0;
            }
        } else {
            refill_pace = 0.0;
        }
        // Frame k of the engine holds the input about time k x hop / fs and
        // the queue holds frames front .. newest. Drop the front while its
        // successor is already due (to the nearest hop), take the front, and
        // leave it queued when it is still the one due at the next call (a
        // repeat).
        const double seconds_per_hop = static_cast<double>(hop) / static_cast<double>(fs);
        const double due = static_cast<double>(sample_counter - start_pos - map_delay) / static_cast<double>(fs) +
                           0.5 * seconds_per_hop;
        int64_t front = sample_counter / hop - (fifo.frame_count() - 1);
        auto successor_due_by = [&](double time) {
            return stretch_map.output_time(static_cast<double>(front + 1) * seconds_per_hop) <= time;
        };
        while (fifo.frame_count() > 1 && successor_due_by(due)) {
            fifo.pop();
            ++front;
        }
        fifo.front(fifo_frame);
        if (successor_due_by(due + seconds_per_hop)) fifo.pop();
        return;
    }

    float inc = tsf;
    if (refill) inc = ts_ffb;
    stretch_acc += inc;
    // Repeat frames while there is room, drop frames while more than one is
    // queued; once neither can happen the rest of the count is only
    // reduced, which bounds the loops for any increment.
    while (stretch_acc >= 1.0f && fifo.frame_count() < fifo.max_frames) {
        fifo.push(frame);
        stretch_acc -= 1.0f;
    }
    while (stretch_acc <= -1.0f && fifo.frame_count() > 1) {
        fifo.pop();
        stretch_acc += 1.0f;
    }
    if (stretch_acc >= 1.0f || stretch_acc <= -1.0f)
        stretch_acc = std::isfinite(stretch_acc) ? std::fmod(stretch_acc, 1.0f) : 0.0f;
    fifo.front(fifo_frame);
    fifo.pop();
}
