/*
 * Exercises BandAnalyser, which splits the half-spectrum into bands whose count grows with the
 * sample rate and gives each band a per-bin partition row plus matching input and output filters.
 * configure must come first: it sizes the window, frames, spectra and energy buffers, and
 * apply_gains refuses to run before it. band_energies fills input_energies or output_energies with
 * filter-weighted magnitude sums. apply_gains reads both to form each band's gain and blends the
 * gains bin by bin through the partition.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>

#include "speech/spectral/band_analyser.h"
#include "speech/spectral/equal_loudness_tables.h"

namespace {

// A spectrum of `bins` bins with a smooth non-zero magnitude and varying phase.
void fill_spectrum(ComplexBuffer& x, int bins) {
    x.reset(bins);
    x.len = bins;
    for (int k = 0; k < bins; ++k) {
        // Magnitudes stay between 0.5 and 1.5 and are never zero, so the gain tests can divide by
        // the reference magnitude.
        const float mag = 1.0f + 0.5f * std::sin(0.05f * static_cast<float>(k));
        x.data[k] = std::polar(mag, 0.3f * static_cast<float>(k));
    }
}

struct RateCase {
    float fs;
    int bands;
};
// 15999 Hz sits one hertz under 16 kHz, which shows the second band appears exactly at 16 kHz.
const RateCase kRates[] = {{15999.0f, 1}, {16000.0f, 2}, {22050.0f, 3}, {44100.0f, 4}, {48000.0f, 4}};

}  // namespace

TEST(BandAnalyser, BandCountFollowsTheSampleRate) {
    for (const RateCase& c : kRates) {
        BandAnalyser b;
        b.configure(400, 512, false, c.fs);
        EXPECT_EQ(static_cast<int>(b.partition.size()), c.bands) << c.fs;
        EXPECT_EQ(static_cast<int>(b.input_filters.size()), c.bands);
        EXPECT_EQ(static_cast<int>(b.output_filters.size()), c.bands);
        ASSERT_EQ(b.mix.len, c.bands);
        // Band 0 gets a mix weight of 0.5 once there are several bands, which is why apply_gains
        // restores only half of its energy change.
        EXPECT_EQ(b.mix.data[0], c.bands == 1 ? 1.0f : 0.5f);
        for (int j = 1; j < c.bands; ++j) EXPECT_EQ(b.mix.data[j], 1.0f);
        EXPECT_EQ(b.input_energies.len, c.bands);
        EXPECT_EQ(b.output_energies.len, c.bands);
        EXPECT_EQ(b.input_frame.len, 400);
        EXPECT_EQ(b.output_frame.len, 400);
        EXPECT_EQ(b.input_spectrum.len, 257);
        EXPECT_EQ(b.output_spectrum.len, 257);
        float sum = 0.0f;
        for (int i = 0; i < b.window.len; ++i) sum += b.window.data[i];
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
}

TEST(BandAnalyser, PartitionSumsToOneAndFiltersAreNormalised) {
    for (bool weighted : {false, true}) {
        for (const RateCase& c : kRates) {
            BandAnalyser b;
            b.configure(300, 1024, weighted, c.fs);
            // FFT size 1024 gives 513 bins. At every bin the partition rows add up to 1, so equal
            // band gains leave the spectrum unchanged.
            for (int k = 0; k < 513; ++k) {
                float sum = 0.0f;
                for (const auto& row : b.partition) sum += row->data[k];
                ASSERT_NEAR(sum, 1.0f, 1e-6f) << "fs " << c.fs << " bin " << k;
            }
            for (size_t j = 0; j < b.input_filters.size(); ++j) {
                const FloatBuffer& in = *b.input_filters[j];
                const FloatBuffer& out = *b.output_filters[j];
                ASSERT_EQ(in.len, 513);
                float sum = 0.0f;
                for (int k = 0; k < in.len; ++k) {
                    sum += in.data[k];
                    ASSERT_EQ(in.data[k], out.data[k]);
                }
                EXPECT_NEAR(sum, 1.0f, 1e-5f) << "fs " << c.fs << " band " << j;
                // With weighting on, bin 0 falls on the 0 Hz grid entry. Its level of 1e6 dB makes
                // the weight 10^-50000, which underflows to 0.
                if (weighted) {
                    EXPECT_EQ(in.data[0], 0.0f) << "DC weight, band " << j;
                }
            }
        }
    }
}

TEST(BandAnalyser, CrossoverCentresAndWidths) {
    // fs 22050, N 2048: edges 4000 and 8000 Hz, widths 400 and 302.5 Hz.
    BandAnalyser b;
    b.configure(300, 2048, false, 22050.0f);
    const float bin_hz = 22050.0f / 2048.0f;
    struct Edge { float hz, width_hz; };
    const Edge edges[] = {{4000.0f, 400.0f}, {8000.0f, 302.5f}};
    for (int i = 0; i < 2; ++i) {
        // The low side of edge i: the sum of the bands below it is the low-pass.
        auto lowpass = [&](int k) {
            float v = 0.0f;
            for (int j = 0; j <= i; ++j) v += b.partition[j]->data[k];
            return v;
        };
        // Worked for edge 0: the centre is 4000 / 10.767 = 371.5 bins and the width is 400 /
        // 10.767 = 37.15 bins. The low-pass is therefore 0.5 at bin 371.5 and about 0.27 one width
        // above it.
        const float c = edges[i].hz / bin_hz;
        const float w = edges[i].width_hz / bin_hz;
        for (int k = 1; k < 1024; ++k) {
            const float expected = 1.0f / (std::exp((static_cast<float>(k) - c) / w) + 1.0f);
            ASSERT_NEAR(lowpass(k), expected, 2e-6f) << "edge " << i << " bin " << k;
        }
    }
}

TEST(BandAnalyser, WeightingFollowsTheContour) {
    // n 16 at 96 kHz: bins every 6 kHz; bins 4 to 8 lie above 23442.29 Hz.
    FloatBuffer row;
    row.reset(9);
    row.len = 9;
    row.fill(1.0f);
    // Bin spacing is 96000 / 16 = 6000 Hz, so bins 4 to 8 (24 to 48 kHz) lie past the last grid
    // point and all take its level. The weight is the amplitude of minus that level in dB, here
    // 10^-10.84.
    BandAnalyser::weight_spectrum_db(row, 16, 96000.0f);
    EXPECT_EQ(row.data[0], 0.0f);
    const float top = std::pow(10.0f, -0.05f * 216.89437866210938f);
    for (int k = 4; k <= 8; ++k) EXPECT_EQ(row.data[k], top) << k;
    // 6 kHz lies between grid points: linear interpolation of the levels.
    int j = 1;
    while (loudness_contour_hz[j] < 6000.0f) ++j;
    const float t = (6000.0f - loudness_contour_hz[j - 1]) / (loudness_contour_hz[j] - loudness_contour_hz[j - 1]);
    const float level = loudness_contour_db[j - 1] + t * (loudness_contour_db[j] - loudness_contour_db[j - 1]);
    EXPECT_NEAR(20.0f * std::log10(row.data[1]), -level, 1e-3f);

    // 1 kHz (n 16, fs 16000, bin 1) sits on a grid point.
    row.fill(1.0f);
    // 1000 Hz spacing puts bin 1 at exactly 1 kHz, grid index 301, so no interpolation enters.
    BandAnalyser::weight_spectrum_db(row, 16, 16000.0f);
    EXPECT_NEAR(20.0f * std::log10(row.data[1]), -loudness_contour_db[301], 1e-3f);
}

TEST(BandAnalyser, EnergiesAreFilterWeightedMagnitudeSums) {
    BandAnalyser b;
    b.configure(256, 512, false, 16000.0f);
    ComplexBuffer x;
    fill_spectrum(x, 257);
    b.band_energies(b.input_filters, x, b.input_energies);
    for (int j = 0; j < 2; ++j) {
        double expected = 0.0;
        for (int k = 0; k < 257; ++k) expected += std::abs(x.data[k]) * b.input_filters[j]->data[k];
        EXPECT_NEAR(b.input_energies.data[j], expected, 1e-5 * expected) << j;
    }
    EXPECT_EQ(b.input_energies.len, 2);

    ComplexBuffer empty;
    // An empty spectrum contributes no bins, so both energies come out as 0 instead of being
    // refused, while a spectrum one bin longer than the filters is refused.
    b.band_energies(b.output_filters, empty, b.output_energies);
    EXPECT_EQ(b.output_energies.data[0], 0.0f);
    EXPECT_EQ(b.output_energies.data[1], 0.0f);

    ComplexBuffer too_long;
    fill_spectrum(too_long, 258);
    EXPECT_THROW(b.band_energies(b.input_filters, too_long, b.input_energies), std::invalid_argument);
}

TEST(BandAnalyser, EqualEnergiesGiveUnitGain) {
    for (const RateCase& c : kRates) {
        if (c.bands < 2) continue;
        BandAnalyser b;
        b.configure(300, 512, true, c.fs);
        for (int j = 0; j < c.bands; ++j) {
            // Energies differ between bands but match from input to output, so each band's gain is
            // 1. This includes band 0's blend, (0.5 * e + 0.5 * e) / e.
            b.input_energies.data[j] = 0.25f * static_cast<float>(j + 1);
            b.output_energies.data[j] = b.input_energies.data[j];
        }
        // The partition's own grid and a finer and a coarser one.
        for (int bins : {257, 1025, 65}) {
            ComplexBuffer x;
            fill_spectrum(x, bins);
            ComplexBuffer ref;
            fill_spectrum(ref, bins);
            b.apply_gains(x);
            for (int k = 0; k < bins; ++k) {
                ASSERT_NEAR(x.data[k].real(), ref.data[k].real(), 2e-6f) << c.fs << " bin " << k;
                ASSERT_NEAR(x.data[k].imag(), ref.data[k].imag(), 2e-6f) << c.fs << " bin " << k;
            }
        }
    }
}

TEST(BandAnalyser, SingleBandScalesByTheEnergyRatio) {
    BandAnalyser b;
    // 8000 Hz is below 16 kHz, so there is a single band whose partition row is all ones.
    b.configure(200, 256, true, 8000.0f);
    ASSERT_EQ(b.partition.size(), 1u);
    for (int k = 0; k < 129; ++k) ASSERT_EQ(b.partition[0]->data[k], 1.0f);
    ComplexBuffer x;
    fill_spectrum(x, 129);
    ComplexBuffer ref;
    fill_spectrum(ref, 129);
    b.input_energies.data[0] = 3.0f;
    b.output_energies.data[0] = 1.5f;
    // The gain is input over output, 3 / 1.5 = 2, applied exactly, so equality holds without a
    // tolerance.
    b.apply_gains(x);
    for (int k = 0; k < 129; ++k) ASSERT_EQ(x.data[k], ref.data[k] * 2.0f) << k;

    // A silent processed segment leaves the spectrum as it is.
    b.output_energies.data[0] = 0.0f;
    // x already holds the doubled spectrum, and a zero output energy leaves it unchanged. In the
    // several-band case, by contrast, a silent band's gain goes to 0.
    b.apply_gains(x);
    for (int k = 0; k < 129; ++k) ASSERT_EQ(x.data[k], ref.data[k] * 2.0f) << k;
}

TEST(BandAnalyser, SeveralBandsRestoreHalfOfBandZeroAndAllOfTheOthers) {
    // fs 16000, N 512: band 0 below 4000 Hz (bin 128), band 1 above; width 12.8 bins.
    BandAnalyser b;
    b.configure(300, 512, false, 16000.0f);
    b.input_energies.data[0] = 4.0f;
    b.output_energies.data[0] = 2.0f;   // gain (0.5*2 + 0.5*4)/2 = 1.5
    b.input_energies.data[1] = 1.0f;
    b.output_energies.data[1] = 4.0f;   // gain 0.25
    ComplexBuffer x;
    fill_spectrum(x, 257);
    ComplexBuffer ref;
    fill_spectrum(ref, 257);
    b.apply_gains(x);
    // Far from the edge the logistic tails weigh about 5e-5.
    EXPECT_NEAR(std::abs(x.data[0]) / std::abs(ref.data[0]), 1.5f, 1e-4f);
    EXPECT_NEAR(std::abs(x.data[256]) / std::abs(ref.data[256]), 0.25f, 1e-4f);
    EXPECT_NEAR(std::abs(x.data[128]) / std::abs(ref.data[128]), 0.875f, 1e-4f);  // half-way at the edge

    // A silent processed band: its core goes to 0, the other band is still restored.
    fill_spectrum(x, 257);
    b.output_energies.data[1] = 0.0f;
    b.apply_gains(x);
    EXPECT_NEAR(std::abs(x.data[0]) / std::abs(ref.data[0]), 1.5f, 1e-4f);
    EXPECT_LT(std::abs(x.data[256]) / std::abs(ref.data[256]), 1e-4f);
    // At the edge the two bands weigh 0.5 each: 0.5 * 1.5 + 0.5 * 0 = 0.75, against 0.5 * 1.5 +
    // 0.5 * 0.25 = 0.875 before.
    EXPECT_NEAR(std::abs(x.data[128]) / std::abs(ref.data[128]), 0.75f, 1e-4f);
}

TEST(BandAnalyser, ReconfigureAndRefusals) {
    BandAnalyser b;
    // Frame length 1 and FFT size 1 are refused, and apply_gains before any successful configure
    // throws logic_error.
    EXPECT_THROW(b.configure(1, 512, false, 16000.0f), std::invalid_argument);
    EXPECT_THROW(b.configure(256, 1, false, 16000.0f), std::invalid_argument);
    ComplexBuffer x;
    fill_spectrum(x, 257);
    EXPECT_THROW(b.apply_gains(x), std::logic_error);

    b.configure(256, 512, false, 44100.0f);
    // The second configure replaces every table built by the first: two bands at 16 kHz, 129-bin
    // filters from FFT size 256, and a 128-point window from frame length 128.
    b.configure(128, 256, true, 16000.0f);
    EXPECT_EQ(b.partition.size(), 2u);
    EXPECT_EQ(b.input_filters[0]->len, 129);
    EXPECT_EQ(b.window.len, 128);
    ComplexBuffer one;
    fill_spectrum(one, 1);
    EXPECT_THROW(b.apply_gains(one), std::invalid_argument);
    b.clear();
    EXPECT_TRUE(b.partition.empty());
    EXPECT_TRUE(b.input_filters.empty());
    EXPECT_TRUE(b.output_filters.empty());
}
