/*
 * Soft-clips a ring in place: samples beyond plus or minus the knee are remapped through the
 * soft-clip table, scaled so that their magnitude stays between the knee and 127/128.
 */
#include "speech/transform/soft_clip.h"

#include <stdexcept>

#include "core/lookup_tables.h"

void soft_clip(FloatRing& samples, float knee) {
    // The test is negated so that a NaN knee, which fails both comparisons, is refused too.
    if (!(knee > 0.0f && knee < kSoftClipCeiling))
        throw std::invalid_argument("clipper_knee: the knee must lie above 0 and below 127/128.");
    const float range = kSoftClipCeiling - knee;
    const float inv_range = 1.0f / range;
    for (int32_t i = 0; i < samples.count; ++i) {
        float& v = samples.at(i);
        if (v > knee) {
            v = softclip_table.lookup((v - knee) * inv_range) * range + knee;
        } else if (v < -knee) {
            v = -(softclip_table.lookup((-v - knee) * inv_range) * range + knee);
        }
    }
}
