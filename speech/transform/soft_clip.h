// Output soft clipper of the transform operation: identity up to a knee k,
// then a cubic curve from the soft-clip table that reaches +-127/128.
#pragma once

#include "core/ring.h"

// Largest output magnitude of the clipper.
constexpr float kSoftClipCeiling = 127.0f / 128.0f;

// Input: the samples of a ring and a knee 0 < knee < 127/128.
// Output: every sample v with |v| > knee becomes
// sign(v) * (T((|v| - knee) / R) * R + knee), R = 127/128 - knee and T the
// soft-clip table's curve; other samples (|v| <= knee, NaN) are unchanged.
// Throws std::invalid_argument naming "clipper_knee" for a knee outside that range.
void soft_clip(FloatRing& samples, float knee);
