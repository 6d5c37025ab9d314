/*
 * Turns the lag counters into a success share: 10 frames with 2 failures give 0.8.
 */
#include "speech/transform/lag_score.h"

float lag_score(int64_t frames, int64_t failures) {
    if (frames <= 0) return -1.0f;
    return static_cast<float>(frames - failures) / static_cast<float>(frames);
}
