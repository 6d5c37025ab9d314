/*
 * Tests complex_magnitude, the array form complex_magnitudes, each first-pass routine in
 * magnitude_ways, and complex_magnitudes_finite against std::abs on std::complex<float>. Inputs
 * are fixed edge cases plus seeded random pairs whose exponents run from subnormal to overflowing.
 * Results are compared bit for bit, so signed zeros and rounding differences count, while NaN
 * results only need to be NaN.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/magnitude.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kDenormMin = std::numeric_limits<float>::denorm_min();

// Copies the float's bits so the tests compare representations; == would treat -0 and +0 as equal
// and a NaN as unequal to itself.
uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Parts whose magnitude is an edge case: zeros of both signs, subnormals,
// exact and inexact sums, the overflow to infinity, non-finite parts.
const std::vector<std::complex<float>>& edge_cases() {
    static const std::vector<std::complex<float>> cases = {
        {0.0f, 0.0f},        {-0.0f, 0.0f},       {0.0f, -0.0f},        {-0.0f, -0.0f},
        {3.0f, 4.0f},        {-3.0f, -4.0f},      {1.0f, 1.0f},         {kDenormMin, 0.0f},
        {kDenormMin, kDenormMin}, {1e-40f, 3e-39f}, {1e-30f, 1e30f},      {kMax, 0.0f},
        {kMax, kMax},        {2.5e38f, 2.5e38f},  {8.5070592e37f, 8.5070592e37f},
        {kInf, 0.0f},        {0.0f, -kInf},       {kInf, kNaN},         {kNaN, -kInf},
        {kNaN, 0.0f},        {1.0f, kNaN},        {kNaN, kNaN},         {0.1f, 0.2f},
    };
    return cases;
}

// Deterministic pairs whose parts have exponents in [low, high] (beyond 128
// they are infinite), the second within 2^12 of the first or anywhere.
std::vector<std::complex<float>> random_pairs(int count, int low = -150, int high = 130) {
    // The fixed seed gives the same pairs on every run and for every call with the same arguments.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(low, high);
    std::uniform_int_distribution<int> near(-12, 12);
    std::vector<std::complex<float>> z(static_cast<size_t>(count));
    for (size_t i = 0; i < z.size(); ++i) {
        const int e = exponent(rng);
        // Even indices keep the second exponent within 12 of the first, clamped to [low, high], so
        // both parts matter to the sum. Odd indices draw it freely, so one part often dwarfs the
        // other.
        const int e2 = i % 2 ? exponent(rng) : std::min(high, std::max(low, e + near(rng)));
        // ldexp scales a mantissa in [-1, 1) by 2^e, so each part's magnitude is below 2^e.
        z[i] = {std::ldexp(mantissa(rng), e), std::ldexp(mantissa(rng), e2)};
    }
    return z;
}

}  // namespace

TEST(ComplexMagnitude, SameBitsAsStdAbs) {
    std::vector<std::complex<float>> z = edge_cases();
    const std::vector<std::complex<float>> more = random_pairs(200000);
    z.insert(z.end(), more.begin(), more.end());
    for (const auto& v : z) {
        const float expected = std::abs(v);
        const float got = complex_magnitude(v);
        // NaN payloads and signs may differ, so only NaN-ness is required there.
        if (std::isnan(expected)) {
            ASSERT_TRUE(std::isnan(got)) << v.real() << " " << v.imag();
        } else {
            ASSERT_EQ(bits(got), bits(expected)) << v.real() << " " << v.imag();
        }
    }
}

TEST(ComplexMagnitude, ArrayFormMatchesOneByOneAndReportsNonFinite) {
    // Odd lengths leave a last bin outside the two-bin steps.
    for (const int n : {0, 1, 2, 7, 1025}) {
        const std::vector<std::complex<float>> z = random_pairs(n, -60, 20);  // all finite
        // One extra slot, preset to -1, catches any write past n.
        std::vector<float> out(static_cast<size_t>(n) + 1, -1.0f);
        // With all parts finite the call reports true. The case n = 0 checks that an empty input
        // writes nothing and still succeeds.
        EXPECT_TRUE(complex_magnitudes(z.data(), n, out.data())) << n;
        for (int k = 0; k < n; ++k) ASSERT_EQ(bits(out[k]), bits(complex_magnitude(z[k]))) << n << " " << k;
        EXPECT_EQ(out[n], -1.0f) << "nothing written past n";
    }
    for (const auto& bad : {std::complex<float>(kInf, kNaN), std::complex<float>(kMax, kMax),
                            std::complex<float>(kNaN, 0.0f)}) {
        std::vector<std::complex<float>> z = random_pairs(9, -60, 20);
        // One bad bin in the middle of an odd length must make the call return false while still
        // writing that bin's magnitude.
        z[4] = bad;
        std::vector<float> out(9);
        EXPECT_FALSE(complex_magnitudes(z.data(), 9, out.data()));
        EXPECT_EQ(bits(out[4]), bits(std::abs(bad))) << "inf for (inf, NaN) as std::abs gives";
    }
}

// Each way of the first pass (plain, SSE2, AVX where the processor has them)
// gives complex_magnitude's bits for the bins it does, non-finite ones aside.
TEST(ComplexMagnitude, EveryWayGivesTheSameBits) {
    using Way = int32_t (*)(const std::complex<float>*, int32_t, float*);
    // Capping exponents at 125 keeps every magnitude finite.
    const std::vector<std::complex<float>> z = random_pairs(4099, -150, 125);
    for (const Way way : {&magnitude_ways::roots_plain, &magnitude_ways::roots_sse2, &magnitude_ways::roots_avx}) {
        std::vector<float> out(z.size(), -1.0f);
        // done is the number of leading bins the routine wrote; the rest must keep the -1
        // sentinel.
        const int32_t done = way(z.data(), static_cast<int32_t>(z.size()), out.data());
        ASSERT_GE(done, 0);
        ASSERT_LE(done, static_cast<int32_t>(z.size()));
        // A routine may write nothing (done = 0); otherwise, of the 4099 bins, at most 3 are left
        // undone.
        EXPECT_TRUE(done == 0 || done >= static_cast<int32_t>(z.size()) - 3) << "stops short only of a last group";
        for (int32_t k = 0; k < done; ++k) ASSERT_EQ(bits(out[k]), bits(complex_magnitude(z[k]))) << k;
        for (size_t k = static_cast<size_t>(done); k < z.size(); ++k) ASSERT_EQ(out[k], -1.0f) << k;
    }
}

TEST(ComplexMagnitude, FinitenessTestAgreesWithTheMagnitudes) {
    const std::vector<std::complex<float>>& cases = edge_cases();
    for (const auto& v : cases) {
        // For a single bin the finiteness test must match whether std::abs is finite, including
        // (kMax, kMax), whose magnitude overflows.
        EXPECT_EQ(complex_magnitudes_finite(&v, 1), std::isfinite(std::abs(v))) << v.real() << " " << v.imag();
    }
    std::vector<std::complex<float>> z = random_pairs(5000);
    bool all_finite = true;
    for (const auto& v : z) all_finite = all_finite && std::isfinite(std::abs(v));
    EXPECT_EQ(complex_magnitudes_finite(z.data(), 5000), all_finite);
    // With exponents up to 130 some parts are infinite, so the 5000 pairs are not all finite.
    EXPECT_FALSE(all_finite) << "the pairs reach the overflow";
    z = random_pairs(64, -150, 125);
    // Exponents up to 125 keep every magnitude finite, and an empty range counts as finite.
    EXPECT_TRUE(complex_magnitudes_finite(z.data(), 64));
    EXPECT_TRUE(complex_magnitudes_finite(z.data(), 0));
}
