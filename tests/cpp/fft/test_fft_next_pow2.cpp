/*
 * Tests next_pow2, which returns the smallest power of two not below n, gives 0 for n ≤ 0, and
 * throws when the answer would not fit an int.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "fft/fft.h"

using tarnwell::next_pow2;

TEST(FFTNextPow2, Table) {
    struct Case { int n, expected; };
    const Case cases[] = {{1, 1},       {2, 2},          {3, 4},       {640, 1024},       {1024, 1024},
                          {1025, 2048}, {0, 0},          {-5, 0},      {1 << 21, 1 << 21}, {(1 << 21) + 1, 1 << 22},
                          {(1 << 24) + 1, 1 << 25},      {1 << 30, 1 << 30}};
    for (const Case& c : cases) EXPECT_EQ(next_pow2(c.n), c.expected) << "n = " << c.n;
}

TEST(FFTNextPow2, SmallestPowerOfTwoNotBelowNUpTo2To21) {
    int p = 1;
    for (int n = 1; n <= (1 << 21); ++n) {
        // Doubling p whenever n passes it keeps p the smallest power of two ≥ n: at n = 3, p goes
        // from 2 to 4.
        if (n > p) p *= 2;
        ASSERT_EQ(next_pow2(n), p) << "n = " << n;
    }
}

TEST(FFTNextPow2, ResultTooLargeForAnIntIsRefused) {
    // 2^30 + 1 would need 2^31, one more than the largest int.
    EXPECT_THROW(next_pow2((1 << 30) + 1), std::invalid_argument);
}
