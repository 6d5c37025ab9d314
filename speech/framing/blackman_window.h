// Blackman window of M points, w[i] = 0.42 - 0.5 cos(2 pi i/(M-1)) + 0.08 cos(4 pi i/(M-1)),
// evaluated in double precision with 0.42 and 0.08 taken as single-precision
// constants widened, each value rounded to single precision. Requires M >= 2.
#pragma once

#include <cstdint>

#include "core/buffer.h"

// Writes the M window values to out[0 .. M).
void fill_blackman(float* out, int32_t m);

// window.data[0 .. M) = the Blackman window divided by its single-precision sum
// (accumulated in index order), so that it sums to 1; sets window.len = M.
// Requires window.capacity >= M.
void fill_normalised_blackman(FloatBuffer& window, int32_t m);
