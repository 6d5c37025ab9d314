/*
 * Turns a stretch value into a rate: 1 gives 0.5, -1 gives 2, and 0 or NaN give 1.
 */
#include "speech/stretch_to_rate.h"

float stretch_to_rate(float x) {
    float f = 1.0f;
    if (x > 0.0f) {
        f = 1.0f + x;
    } else if (x < 0.0f) {
        f = 1.0f / (1.0f - x);
    }
    return 1.0f / f;
}
