/*
 * Decides from the options and the record's curves whether some frame's envelope scale can fall
 * below 1, and gives the pitch ratio under which that happens.
 */
#include "speech/level/envelope_lowering.h"

#include <cmath>

namespace {

bool any_above_zero(const FloatBuffer& values) {
    for (int32_t i = 0; i < values.len; ++i)
        if (values.data[i] > 0.0f) return true;
    return false;
}

}  // namespace

bool envelope_may_lower(const TransformOptions& options, const TransformParams& record) {
    const float esf = options.esf.value_or(1.0f);
    // With esp off the scale is esf alone, whatever the pitch.
    if (!options.esp.value_or(true)) return esf < 1.0f;

    // A psfs curve rules over the set_f0s curve; the set_f0s curve, where
    // given, over the set_f0 option.
    const bool psf_curve = record.psfs_vs.len > 0;
    // With a psfs curve, or without a set_f0s curve, the set_f0 option decides (a missing option
    // counts as -1); otherwise any curve value above 0 does.
    const bool target_f0 = !psf_curve && record.set_f0s_vs.len > 0 ? any_above_zero(record.set_f0s_vs)
                                                                     : options.set_f0.value_or(-1.0f) > 0.0f;
    if (target_f0) return true;

    float smallest = 1.0f;
    if (psf_curve) {
        smallest = INFINITY;
        for (int32_t i = 0; i < record.psfs_vs.len; ++i) {
            float q = record.psfs_vs.data[i];
            // Zero, negative, infinite and NaN ratios count as 1, because such frames leave the
            // pitch.
            if (!(q > 0.0f && q < INFINITY)) q = 1.0f;
            if (q < smallest) smallest = q;
        }
    } else if (options.psf) {
        // Without a curve or a psf option, smallest stays 1 and the answer depends on esf alone.
        smallest = *options.psf < record.psf_max ? *options.psf : record.psf_max;
    }
    return smallest * esf < 1.0f;
}

float lowering_ratio_limit(const TransformOptions& options, const TransformParams& record) {
    if (!envelope_may_lower(options, record)) return 0.0f;
    // Reached with esp off only when esf is below 1, so every ratio lowers the envelope.
    if (!options.esp.value_or(true)) return INFINITY;
    return 1.0f / options.esf.value_or(1.0f);
}
