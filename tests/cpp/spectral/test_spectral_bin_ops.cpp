#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/lookup_tables.h"
#include "speech/spectral/spectral_bin_ops.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

void fill_constant(ComplexBuffer& x, int bins, std::complex<float> value) {
    x.reset(bins);
    x.len = bins;
    for (int k = 0; k < bins; ++k) x.data[k] = value;
}

// One-sided spectrum (n/2+1 bins) of a real signal, by direct DFT in double.
void dft(const std::vector<double>& x, ComplexBuffer& out) {
    const int n = static_cast<int>(x.size());
    out.reset(n / 2 + 1);
    out.len = n / 2 + 1;
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> acc = 0.0;
        for (int t = 0; t < n; ++t) acc += x[t] * std::polar(1.0, -kTwoPi * k * t / n);
        out.data[k] = std::complex<float>(acc);
    }
}

// Real signal of n samples from its one-sided spectrum (the imaginary parts of
// bins 0 and n/2 ignored).
std::vector<double> inverse_dft(const ComplexBuffer& x) {
    const int n = 2 * x.len - 2;
    std::vector<double> out(n);
    for (int t = 0; t < n; ++t) {
        double acc = x.data[0].real() + x.data[n / 2].real() * ((t % 2) ? -1.0 : 1.0);
        for (int k = 1; k < n / 2; ++k) {
            acc += 2.0 * (std::complex<double>(x.data[k]) * std::polar(1.0, kTwoPi * k * t / n)).real();
        }
        out[t] = acc / n;
    }
    return out;
}

// A few cosines at whole bins below Nyquist, evaluated at t + shift.
double test_signal(double t, int n) {
    return 0.8 * std::cos(kTwoPi * 3 * t / n + 0.3) + 0.5 * std::cos(kTwoPi * 7 * t / n - 1.1) +
           0.3 * std::cos(kTwoPi * 20 * t / n + 2.0) + 0.1;
}

float db(std::complex<float> v) { return 20.0f * std::log10(std::abs(v)); }

}  // namespace

TEST(ApplyDbSlope, SixPointTwoFiveDbPerBinDownToTheFloor) {
    // fs 16000, N 512, -0.2 dB/Hz: 31.25 Hz bins lose 6.25 dB each.
    ComplexBuffer x;
    fill_constant(x, 257, {1.0f, 0.0f});
    apply_db_slope(x, 100, 16000.0f, -0.2f);
    for (int k = 0; k < 100; ++k) ASSERT_EQ(x.data[k], std::complex<float>(1.0f, 0.0f)) << k;
    for (int c = 0; c < 48; ++c) EXPECT_NEAR(db(x.data[100 + c]), -6.25f * c, 0.01f) << c;
    for (int c = 48; 100 + c <= 256; ++c) EXPECT_EQ(x.data[100 + c].real(), 1.0e-15f) << c;
    EXPECT_EQ(x.data[100].real(), db2lin_table.lookup_clamped(0.0f));  // the table's 0 dB factor
}

TEST(ApplyDbSlope, StartBinRules) {
    // |X|: rising to bin 20, falling to a local minimum at bin 30, rising after.
    auto shaped = [](ComplexBuffer& x) {
        x.reset(65);
        x.len = 65;
        for (int k = 0; k < 65; ++k) {
            const float m = k <= 20 ? 1.0f + k : (k <= 30 ? 21.0f - (k - 20) : 11.0f + 0.5f * (k - 30));
            x.data[k] = std::polar(m, 0.1f * k);
        }
    };
    struct Case { int start; int first_changed; };
    const Case cases[] = {
        {10, 10},  // rising part: starts where asked
        {20, 30},  // top of a falling flank: moves down to its minimum
        {25, 30},
        {30, 30},  // at the minimum itself
        {64, 64},  // last bin: only it, by the 0 dB factor
        {65, -1},  // beyond the last bin: nothing changes
        {1000, -1},
    };
    const float unit = db2lin_table.lookup_clamped(0.0f);
    for (const Case& c : cases) {
        ComplexBuffer x;
        ComplexBuffer ref;
        shaped(x);
        shaped(ref);
        apply_db_slope(x, c.start, 8000.0f, -0.01f);  // -0.625 dB per bin
        const int first = c.first_changed < 0 ? 65 : c.first_changed;
        for (int k = 0; k < first; ++k) ASSERT_EQ(x.data[k], ref.data[k]) << "start " << c.start << " bin " << k;
        if (first < 65) {
            EXPECT_EQ(x.data[first], ref.data[first] * unit) << c.start;
            for (int k = first + 1; k < 65; ++k)
                EXPECT_NEAR(db(x.data[k]) - db(ref.data[k]), -0.625f * (k - first), 0.01f) << c.start << " " << k;
        }
    }
}

TEST(RotatePhase, ShiftsTheSignalCircularly) {
    const int n = 64;
    std::vector<double> x(n);
    for (int t = 0; t < n; ++t) x[t] = test_signal(t, n);
    // Nearest-point lookups on a 1000-point table: angles within pi/999.
    const float shifts[] = {1.0f, -1.0f, 0.5f, -2.25f, 31.5f, 65.0f, -130.0f};
    for (float shift : shifts) {
        ComplexBuffer spec;
        dft(x, spec);
        rotate_phase(spec, shift);
        const std::vector<double> y = inverse_dft(spec);
        for (int t = 0; t < n; ++t) {
            ASSERT_NEAR(y[t], test_signal(t + static_cast<double>(shift), n), 0.01) << "shift " << shift << " t " << t;
        }
    }
    // One sample exactly: a circular advance of the samples.
    ComplexBuffer spec;
    dft(x, spec);
    rotate_phase(spec, 1.0f);
    const std::vector<double> y = inverse_dft(spec);
    for (int t = 0; t < n; ++t) EXPECT_NEAR(y[t], x[(t + 1) % n], 0.01) << t;
    dft(x, spec);
    rotate_phase(spec, -1.0f);
    const std::vector<double> z = inverse_dft(spec);
    for (int t = 0; t < n; ++t) EXPECT_NEAR(z[t], x[(t + n - 1) % n], 0.01) << t;  // delayed
}

TEST(RotatePhase, ZeroShiftKeepsTheSpectrum) {
    const int n = 64;
    std::vector<double> x(n);
    for (int t = 0; t < n; ++t) x[t] = test_signal(t, n);
    ComplexBuffer spec;
    dft(x, spec);
    ComplexBuffer ref;
    dft(x, ref);
    rotate_phase(spec, 0.0f);
    for (int k = 0; k < spec.len; ++k) {
        EXPECT_EQ(spec.data[k].real(), ref.data[k].real()) << k;
        const float tol = 2.0f * std::numeric_limits<float>::epsilon() *
                          (std::abs(ref.data[k].real()) + std::abs(ref.data[k].imag()));
        EXPECT_NEAR(spec.data[k].imag(), ref.data[k].imag(), tol) << k;
    }
}

TEST(RotatePhase, RefusesShiftsThatAreNotNumbers) {
    ComplexBuffer x;
    fill_constant(x, 33, {1.0f, 0.0f});
    EXPECT_THROW(rotate_phase(x, std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(rotate_phase(x, std::numeric_limits<float>::infinity()), std::invalid_argument);
    EXPECT_EQ(x.data[5], std::complex<float>(1.0f, 0.0f));
}

TEST(RandomizePhase, BinRangesAndDeviates) {
    // low 3000, high 6000, fs 16000, N 512: ramp over bins 96..191, full
    // amount over 192..255, 160 deviates.
    const float amount = 0.3f;
    ComplexBuffer x;
    fill_constant(x, 257, {1.0f, 0.0f});
    NormalSource source;
    randomize_phase(x, 16000.0f, 3000.0f, 6000.0f, amount, source);

    NormalSource ref;
    const double a = amount * 3.141592653589793;
    for (int k = 0; k < 257; ++k) {
        if (k < 96 || k == 256) {
            ASSERT_EQ(x.data[k], std::complex<float>(1.0f, 0.0f)) << k;
            continue;
        }
        const double z = ref.next();
        const double ramp = k < 192 ? (k - 95) / 97.0 : 1.0;
        const double phi = a * ramp * z;
        ASSERT_NEAR(x.data[k].real(), std::cos(phi), 2e-6) << k;
        ASSERT_NEAR(x.data[k].imag(), std::sin(phi), 2e-6) << k;
    }
    // Exactly 160 deviates were drawn: both sources are at the same place.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(source.next(), ref.next());
}

TEST(RandomizePhase, EdgeCasesOfTheBand) {
    struct Case { float low, high, amount; int deviates; int first; };
    const Case cases[] = {
        {-1.0f, 6000.0f, 0.5f, 0, 257},     // negative edge: nothing
        {3000.0f, -1.0f, 0.5f, 0, 257},
        {3000.0f, 6000.0f, 0.0f, 0, 257},   // no amount: nothing
        {3000.0f, 6000.0f, -1.0f, 0, 257},
        {6000.0f, 3000.0f, 0.5f, 160, 96},  // empty ramp: full amount from the high edge
        {0.0f, 0.0f, 0.5f, 255, 1},         // both edges at DC: from bin 1
        {3000.0f, 1.0e30f, 0.5f, 160, 96},  // high edge beyond Nyquist: ramp to bin 254
        {std::numeric_limits<float>::quiet_NaN(), 6000.0f, 0.5f, 255, 1},  // NaN edge: as 0
    };
    for (const Case& c : cases) {
        ComplexBuffer x;
        fill_constant(x, 257, {1.0f, 0.0f});
        NormalSource source;
        randomize_phase(x, 16000.0f, c.low, c.high, c.amount, source);
        NormalSource ref;
        for (int i = 0; i < c.deviates; ++i) ref.next();
        EXPECT_EQ(source.next(), ref.next()) << c.low << " " << c.high;
        for (int k = 0; k < c.first; ++k) ASSERT_EQ(x.data[k], std::complex<float>(1.0f, 0.0f)) << k;
        EXPECT_EQ(x.data[256], std::complex<float>(1.0f, 0.0f));
        if (c.first < 256) {
            EXPECT_NE(x.data[c.first], std::complex<float>(1.0f, 0.0f));
        }
    }
}

TEST(RandomizePhase, TwoSourcesGiveTheSameSpectra) {
    ComplexBuffer a;
    ComplexBuffer b;
    fill_constant(a, 513, {0.5f, -0.25f});
    fill_constant(b, 513, {0.5f, -0.25f});
    NormalSource sa;
    NormalSource sb;
    for (int frame = 0; frame < 3; ++frame) {
        randomize_phase(a, 16000.0f, 2000.0f, 4000.0f, 1.0f, sa);
        randomize_phase(b, 16000.0f, 2000.0f, 4000.0f, 1.0f, sb);
    }
    for (int k = 0; k < 513; ++k) ASSERT_EQ(a.data[k], b.data[k]) << k;
}
