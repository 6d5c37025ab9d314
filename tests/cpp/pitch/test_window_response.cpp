#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "speech/framing/blackman_window.h"
#include "speech/pitch/window_response.h"

namespace {

// Magnitude in dB of the DTFT of w at k/m cycles per sample, in double precision.
double dtft_db(const FloatBuffer& w, int k, int m) {
    double re = 0.0, im = 0.0;
    for (int t = 0; t < w.len; ++t) {
        const double phase = -2.0 * 3.141592653589793 * static_cast<double>(k) * t / m;
        re += w.data[t] * std::cos(phase);
        im += w.data[t] * std::sin(phase);
    }
    return 20.0 * std::log10(std::hypot(re, im));
}

}  // namespace

TEST(WindowResponse, NormalisedBlackmanTableMatchesItsSpectrum) {
    FloatBuffer w;
    w.reset(640);
    fill_normalised_blackman(w, 640);
    FloatBuffer r;
    build_window_response(w, 16384, r);
    ASSERT_EQ(r.capacity, 8193);
    ASSERT_EQ(r.len, 8193);
    EXPECT_NEAR(r.data[0], 0.0f, 1e-5f);  // the window sums to 1
    // Main lobe (to 3 bins of the 640-point window = 76.8 table points) and sidelobes.
    for (int k : {1, 8, 16, 40, 70, 90, 100, 120}) EXPECT_NEAR(r.data[k], dtft_db(w, k, 16384), 0.01) << k;
    // Beyond the main lobe everything stays under the highest sidelobe (about -58 dB).
    for (int k = 77; k < 8193; ++k) ASSERT_LT(r.data[k], -57.0f) << k;
    // Falls monotonically across the main lobe.
    for (int k = 1; k < 70; ++k) EXPECT_LT(r.data[k], r.data[k - 1]) << k;
}

TEST(WindowResponse, ResetsTheTableAndGivesMinusInfinityForAZeroBin) {
    FloatBuffer w;
    w.reset(2);
    w.len = 2;
    w.data[0] = 0.5f;
    w.data[1] = 0.5f;
    FloatBuffer r;
    r.reset(100);
    r.len = 7;
    build_window_response(w, 2, r);  // bins: 0.5 + 0.5 = 1, 0.5 - 0.5 = 0
    ASSERT_EQ(r.capacity, 2);
    ASSERT_EQ(r.len, 2);
    EXPECT_EQ(r.data[0], 0.0f);
    EXPECT_EQ(r.data[1], -std::numeric_limits<float>::infinity());

    // Nyquist bin is |real part|: a window of alternating signs.
    w.data[0] = 0.25f;
    w.data[1] = -0.25f;
    build_window_response(w, 4, r);  // X = (0, 0.25 + 0.25i, 0.5)
    ASSERT_EQ(r.len, 3);
    EXPECT_EQ(r.data[0], -std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(r.data[1], 20.0f * std::log10(std::hypot(0.25f, 0.25f)));
    EXPECT_FLOAT_EQ(r.data[2], 20.0f * std::log10(0.5f));
}
