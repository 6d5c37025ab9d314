// Smallest power of two not below n, for sizing FFTs.
#pragma once

namespace tarnwell {

// Input: n. Output: the smallest power of two >= n (1 gives 1); 0 for n <= 0.
// Up to 2^21 it is computed as 2^ceilf(log2f(n)) in single precision; above,
// exactly in integers. Throws std::invalid_argument for n above 2^30, whose
// result would not fit an int.
int next_pow2(int n);

}  // namespace tarnwell
