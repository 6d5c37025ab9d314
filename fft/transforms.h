// Real forward and inverse FFTs through a single-precision plan manager.
#pragma once

#include "core/buffer.h"
#include "fft/plan_manager.h"
#include "fft/plans.h"

namespace tarnwell {

// Forward real DFT of in, zero-filled to N = n samples.
// Input: a forward manager m; in.len <= n; n a power of two >= 2.
// Output: out.len = n/2 + 1 bins (out's capacity must hold them); bins 0 and
// n/2 have imaginary part 0. Holds m's mutex for the whole call.
// Throws std::runtime_error "A backward IDFT FFTPlan cannot compute the forward DFT"
// for a backward manager (out unchanged, the plan of size n is cached in m).
void rfft(FFTPlanManager<FFTPlanSingle>& m, const FloatBuffer& in, ComplexBuffer& out, int n);

// Inverse real DFT (scaled by 1/N) of the N/2 + 1 bins in in, N = 2*in.len - 2;
// the imaginary parts of bins 0 and N/2 are ignored.
// Input: a backward manager m; out_len -1 (meaning N) or 0 .. N.
// Output: out.len = out_len, the first out_len samples of the N-point result
// (out's capacity must hold them). Holds m's mutex for the whole call.
// Throws std::runtime_error "A forward DFT FFTPlan cannot compute the backward IDFT"
// for a forward manager (out unchanged, the plan of size N is cached in m).
void irfft(FFTPlanManager<FFTPlanSingle>& m, const ComplexBuffer& in, FloatBuffer& out, int out_len = -1);

}  // namespace tarnwell
