#pragma once

#include "core/buffer.h"

// Divides every value of w by the single-precision sum of its len values
// (accumulated in index order), so that they sum to 1.
void normalise_to_unit_sum(FloatBuffer& w);
