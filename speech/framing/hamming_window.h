#pragma once

#include "core/buffer.h"

// Fills window.data[0 .. winlen) with a Hamming window normalised to sum 1
// (requires winlen >= 2 and window.capacity >= winlen); sets window.len.
void fill_normalised_hamming(FloatBuffer& window, int32_t winlen);
