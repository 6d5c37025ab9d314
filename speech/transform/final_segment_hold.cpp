// Transform::hold_final_segment: the final segment of a frame held to its
// ceilings above the input frame, as it goes to the output.
#include <algorithm>

#include "speech/level/input_frame_level.h"
#include "speech/level/segment_levels.h"
#include "speech/transform/transform.h"

void Transform::hold_final_segment(InputFrameLevel& input, bool equalised, int64_t sample_counter) {
    const int32_t w2 = inner_len;
    float window_level = -1.0f;  // the segment's largest |x[i] w[i]|, while it is known
    if (equalised) {
        const float* w = window.data + inner_offset;
        window_level = weighted_peak_level(out_segment.data, w, w2);
        if (input.hold(out_segment.data, window_level, band_ceiling)) {
            ++band_ceiling_frames;
            window_level = -1.0f;
        }
        // The gains may have restored energy into a segment that does not
        // hold it, the input frame's energy lying elsewhere (a click that the
        // lag alignment or the pitch change moved out of the segment).
        const float* share = output_reach.share.data;
        const float energy = weighted_energy(out_segment.data, share, w2);
        const float before = weighted_energy(segment.data, share, w2);
        if (energy > equalised_energy_ceiling * before) {
            const float in = weighted_energy(fifo_frame.data + inner_offset, share, w2);
            if (apply_energy_ceiling(out_segment.data, w2, energy, std::max(before, in), equalised_energy_ceiling)) {
                ++equalised_energy_ceiling_frames;
                window_level = -1.0f;
            }
        }
    }

    // What the segment brings to the output: an equalised segment weighted by
    // its reach (the gains lift its ends, which bring little to the output),
    // any other (eq off, or the first frame) by its own peak.
    const float output_level =
        equalised ? output_reach.level(out_segment.data, sample_counter / hop, window_level,
                                       output_ceiling * input.inner_peak())
                  : peak_level(out_segment.data, w2);
    if (input.hold(out_segment.data, output_level, output_ceiling)) ++output_ceiling_frames;
}
