// The largest sample magnitude the transform accepts. Its work is single
// precision, and the sums that grow fastest with the level are squares of
// segment samples: the lag estimation's energies and cross-correlation (two
// segments of up to 2^14 samples through an FFT of up to 2^15 points: at most
// 2^43 A^2 for samples of magnitude A) and the pitch-up low-pass's search over
// the power of the frame spectrum (frames of up to 2^17 samples: at most
// 2^34 A^2). Both stay below 2^128 while A <= 2^42.5. The spectral
// corrections can lift a segment above its input's peak before the ceilings
// hold it; leaving 2^10 (60 dB) for that, input samples may reach 2^32.
#pragma once

#include <cstdint>

#include "core/ring.h"

constexpr float kMaxTransformSample = 4294967296.0f;  // 2^32

// Input: n samples and a finite bound. Output: the index of the first sample
// whose magnitude exceeds the bound, infinities included, or -1 when there is
// none. A NaN sample has no magnitude and is not reported.
int32_t first_sample_beyond(const float* x, int32_t n, float bound);

// Input: the transform's input ring. Throws std::invalid_argument naming the
// first sample whose magnitude exceeds kMaxTransformSample (an infinity, or a
// float64 sample that narrowed to one, included), with its index and value.
void check_transform_input_level(const FloatRing& in);
