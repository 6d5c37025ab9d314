/*
 * Checks the equal-loudness tables: a frequency grid of 100 points per decade from 1 Hz, plus a 0
 * Hz entry at index 0 whose level is 1e6 dB. The levels match the ISO 226:2003 contour at 50 phon.
 * Pinned rows and the contour's turning points guard its shape.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "speech/spectral/equal_loudness_tables.h"

namespace {

// ISO 226:2003 loudness-level formula: SPL of a tone of `phon` at one of the
// standard's frequencies, from its parameters alpha_f, L_U and T_f.
double iso226_level(double phon, double alpha_f, double l_u, double t_f) {
    const double a = 4.47e-3 * (std::pow(10.0, 0.025 * phon) - 1.15) +
                     std::pow(0.4 * std::pow(10.0, (t_f + l_u) / 10.0 - 9.0), alpha_f);
    return (10.0 / alpha_f) * std::log10(a) - l_u + 94.0;
}

}  // namespace

TEST(EqualLoudnessTables, GridIsHundredPointsPerDecade) {
    EXPECT_EQ(loudness_contour_hz[0], 0.0f);
    EXPECT_EQ(loudness_contour_db[0], 1000000.0f);
    for (int i = 1; i < kLoudnessContourPoints; ++i) {
        // Index i lies at 10^((i-1)/100) Hz, so index 1 is 1 Hz, index 301 is 1 kHz, and index 438
        // is 10^4.37, about 23442 Hz.
        EXPECT_EQ(loudness_contour_hz[i], static_cast<float>(std::pow(10.0, (i - 1) / 100.0))) << i;
        EXPECT_GT(loudness_contour_hz[i], loudness_contour_hz[i - 1]);
    }
    EXPECT_NEAR(loudness_contour_hz[438], 23442.29f, 0.01f);
}

TEST(EqualLoudnessTables, StandardContourAtGridFrequencies) {
    // 100 Hz, 1 kHz and 10 kHz are both grid points and standard frequencies.
    struct Case { int index; double alpha_f, l_u, t_f; };
    // Every row here is checked against the 50 phon contour.
    for (const Case& c : {Case{201, 0.367, -8.1, 26.5}, Case{301, 0.250, 0.0, 2.4}, Case{401, 0.271, -10.7, 13.9}}) {
        EXPECT_NEAR(loudness_contour_db[c.index], iso226_level(50.0, c.alpha_f, c.l_u, c.t_f), 0.01) << c.index;
    }
}

TEST(EqualLoudnessTables, TellingRows) {
    struct Row { int index; float db; };
    const Row rows[] = {{1, 153.18f},   {31, 148.10f},  {61, 139.34f},  {101, 121.57f}, {131, 104.78f},
                        {201, 71.61f},  {301, 50.01f},  {319, 53.05f},  {351, 46.05f},  {400, 63.79f},
                        {411, 59.90f},  {416, 54.94f},  {421, 48.20f},  {424, 45.26f},  {426, 47.35f},
                        {431, 85.35f},  {436, 167.73f}, {438, 216.89f}};
    for (const Row& r : rows) EXPECT_NEAR(loudness_contour_db[r.index], r.db, 0.01f) << "index " << r.index;
    // This value is pinned exactly because the band-analyser weighting test builds its top-bin
    // weight from this same float.
    EXPECT_EQ(loudness_contour_db[438], 216.89437866210938f);
}

TEST(EqualLoudnessTables, ExtremaWhereTheContourTurns) {
    const float* g = loudness_contour_db;
    // The contour peaks near 1.5 kHz (index 319) and 9.8 kHz (index 400) and dips near 3.2 kHz
    // (index 351) and 17 kHz (index 424). The dip at 424 is the lowest level anywhere from index 1
    // on.
    for (int i : {319, 400}) {
        EXPECT_GT(g[i], g[i - 1]) << i;
        EXPECT_GT(g[i], g[i + 1]) << i;
    }
    for (int i : {351, 424}) {
        EXPECT_LT(g[i], g[i - 1]) << i;
        EXPECT_LT(g[i], g[i + 1]) << i;
    }
    for (int i = 1; i < kLoudnessContourPoints; ++i) EXPECT_GE(g[i], g[424]) << "index " << i;
    // Monotone falling below 20 Hz and rising above the dip near 17 kHz.
    for (int i = 2; i <= 131; ++i) EXPECT_LT(g[i], g[i - 1]) << i;
    for (int i = 425; i < kLoudnessContourPoints; ++i) EXPECT_GT(g[i], g[i - 1]) << i;
}
