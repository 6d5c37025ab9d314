#include "speech/stretch/stretch_to_rate.h"

#include <cfloat>

float stretch_to_rate(float x) {
    float f = 1.0f;
    if (x > 0.0f) {
        f = 1.0f + x;
    } else if (x < 0.0f) {
        f = 1.0f / (1.0f - x);
    }
    const float rate = 1.0f / f;
    // Within two ulps of -FLT_MAX, f is a denormal whose reciprocal overflows.
    return rate <= FLT_MAX ? rate : FLT_MAX;
}
