/*
 * Scales a buffer so that its values add up to one.
 */
#include "speech/framing/unit_sum.h"

void normalise_to_unit_sum(FloatBuffer& w) {
    float sum = 0.0f;
    for (int32_t i = 0; i < w.len; ++i) sum += w.data[i];
    for (int32_t i = 0; i < w.len; ++i) w.data[i] = w.data[i] / sum;
}
