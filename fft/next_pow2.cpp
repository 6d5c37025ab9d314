#include "fft/next_pow2.h"

#include <math.h>

#include <cmath>
#include <stdexcept>

namespace tarnwell {

int next_pow2(int n) {
    if (n <= 0) return 0;
    if (n <= (1 << 21)) {
        const int k = static_cast<int>(ceilf(log2f(static_cast<float>(n))));
        return static_cast<int>(std::pow(2.0, k));
    }
    // Above 2^21 the float logarithm can no longer tell n from the power below it.
    if (n > (1 << 30)) throw std::invalid_argument("next_pow2: n above 2^30");
    int p = 1 << 21;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace tarnwell
