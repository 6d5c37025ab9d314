// Score of the transform: the share of lag estimations that succeeded.
#pragma once

#include <cstdint>

// Input: the transform's lag_frames and lag_failures counters.
// Output: (float)(frames - failures) / (float)frames in single precision,
// or -1.0 when no frame was scored (frames <= 0).
float lag_score(int64_t frames, int64_t failures);
