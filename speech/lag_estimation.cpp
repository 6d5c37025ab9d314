/*
 * Transform::estimate_lag ignores both buffers and always returns zero.
 */
#include "speech/transform.h"

float Transform::estimate_lag(const FloatBuffer&, const FloatBuffer&) { return 0.0f; }
