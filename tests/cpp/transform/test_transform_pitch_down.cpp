// Pitch-down with the envelope correction on a band-limited steady voice: the
// correction lifts the empty band above the last harmonic, and a frame whose
// envelope it lowers is tapered at its ends before its spectrum is taken, so
// that the leakage of its cut edges no longer fills that band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "speech/transform/run_transform.h"
#include "speech/transform/transform.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Gain of a cascade of second-order resonances at 270, 2290 and 3010 Hz (an
// /i/-like vowel, its strongest harmonics at the top of the series).
double formant_gain(double f) {
    const double centres[] = {270.0, 2290.0, 3010.0};
    const double widths[] = {60.0, 100.0, 200.0};
    double g = 1.0;
    for (int i = 0; i < 3; ++i) {
        const double c2 = centres[i] * centres[i];
        g *= c2 / std::sqrt((c2 - f * f) * (c2 - f * f) + (widths[i] * f) * (widths[i] * f));
    }
    return g;
}

// A steady voice of 30 harmonics of 100 Hz, equal source amplitudes through
// the resonances, fixed random phases, peak 0.5: nothing above 3 kHz.
std::vector<float> steady_voice(float fs, double seconds) {
    const int n = static_cast<int>(seconds * fs);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
    std::vector<double> y(static_cast<size_t>(n), 0.0);
    for (int k = 1; k <= 30; ++k) {
        const double a = formant_gain(100.0 * k);
        const double p = phase(gen);
        const std::complex<double> step = std::polar(1.0, 2.0 * kPi * 100.0 * k / fs);
        std::complex<double> z = std::polar(1.0, p);
        for (int i = 0; i < n; ++i, z *= step) y[static_cast<size_t>(i)] += a * z.imag();
    }
    double peak = 0.0;
    for (double v : y) peak = std::max(peak, std::fabs(v));
    std::vector<float> x(y.size());
    for (size_t i = 0; i < y.size(); ++i) x[i] = static_cast<float>(0.5 * y[i] / peak);
    return x;
}

// Share of the energy of y[from, from + n) that lies on the harmonics (below
// 4 kHz) of a steady F0 near f0: the projection onto the sinusoids at k f,
// for the best f within 0.5 % of f0 (the lag alignment that joins the
// segments can move the output F0 by about 0.2 %).
double harmonic_share(const std::vector<float>& y, float fs, double f0, int from, int n) {
    double total = 0.0;
    for (int i = 0; i < n; ++i) total += static_cast<double>(y[from + i]) * y[from + i];
    double best = 0.0;
    for (int step = -10; step <= 10; ++step) {
        const double f = f0 * (1.0 + 0.0005 * step);
        double on = 0.0;
        for (int k = 1; k * f < 4000.0; ++k) {
            const std::complex<double> rot = std::polar(1.0, -2.0 * kPi * k * f / fs);
            std::complex<double> z = 1.0, sum = 0.0;
            for (int i = 0; i < n; ++i, z *= rot) sum += static_cast<double>(y[from + i]) * z;
            on += 2.0 * std::norm(sum) / n;
        }
        best = std::max(best, on / total);
    }
    return best;
}

using CurveList = std::vector<std::pair<std::string, std::vector<float>>>;

struct Case {
    const char* name;
    float fs;
    OptionMap options;
    CurveList curves;
    double f0_out;  // Hz
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name << " at " << c.fs << " Hz"; }

std::vector<float> transform(const std::vector<float>& x, const Case& c) {
    std::vector<std::unique_ptr<FloatBuffer>> owned;
    CurveMap curves;
    for (const auto& [key, values] : c.curves) {
        auto b = std::make_unique<FloatBuffer>();
        b->reset(static_cast<int32_t>(values.size()));
        b->append(values.data(), static_cast<int32_t>(values.size()));
        curves[key] = b.get();
        owned.push_back(std::move(b));
    }
    FloatRing in, out;
    in.reset(static_cast<int32_t>(x.size()));
    in.write(x.data(), static_cast<int32_t>(x.size()));
    run_transform(in, out, nullptr, curves, c.options, c.fs);
    std::vector<float> y(static_cast<size_t>(out.count));
    for (int32_t i = 0; i < out.count; ++i) y[static_cast<size_t>(i)] = out.at(i);
    return y;
}

class PitchDownKeepsHarmonics : public testing::TestWithParam<Case> {};

}  // namespace

// The envelope correction lifts the band just above 3 kHz by up to about
// 90 dB (the envelope there is at its floor). With the frames cut without a
// taper, the lifted edge leakage reached the output: 2 to 29 % of the energy
// stayed on the harmonics with a ratio limit of 1 or 1.4, 45 % with the
// default limit at 44.1 kHz.
TEST_P(PitchDownKeepsHarmonics, MostOfTheEnergyStaysOnTheHarmonics) {
    const Case& c = GetParam();
    const std::vector<float> x = steady_voice(c.fs, 1.2);
    const std::vector<float> y = transform(x, c);
    ASSERT_EQ(y.size(), x.size());
    // Half a second of the steady part, after any curve step (at 0.2 s).
    const double share = harmonic_share(y, c.fs, c.f0_out, static_cast<int>(0.45f * c.fs), static_cast<int>(0.5f * c.fs));
    EXPECT_GT(share, 0.95);
}

INSTANTIATE_TEST_SUITE_P(
    Transform, PitchDownKeepsHarmonics,
    testing::ValuesIn([] {
        std::vector<Case> cases;
        for (float fs : {16000.0f, 44100.0f}) {
            cases.push_back({"psf 0.8, psf_max 1", fs, {{"psf", "0.8"}, {"psf_max", "1.0"}}, {}, 80.0});
            cases.push_back({"psfs stepping from 1.4 to 0.8", fs, {},
                             {{"psfs_ts", {0.0f, 0.2f, 0.2f}}, {"psfs_vs", {1.4f, 1.4f, 0.8f}}}, 80.0});
            cases.push_back({"set_f0 180 beside psfs 0.8", fs, {{"set_f0", "180"}},
                             {{"psfs_ts", {0.0f}}, {"psfs_vs", {0.8f}}}, 80.0});
            cases.push_back({"psf 0.8", fs, {{"psf", "0.8"}}, {}, 80.0});
            cases.push_back({"esf 0.8", fs, {{"esf", "0.8"}}, {}, 100.0});
        }
        return cases;
    }()));

TEST(TransformPitchDownFrame, ALoweringCallKeepsRoomForTheTaperBeyondTheSegmentsItReads) {
    struct Size { float fs; float psf_max; float lowering_ratio; int32_t winlen; };
    // 16 kHz: inner segment 320, lag range 160, so the segments reach 320
    // samples from the centre at ratio 1, the resampler 3 more (its taps and
    // the sample after). A frame lowering the envelope below that ratio needs
    // the 10 ms taper (160) and 1 more beyond them: 969 where 647 was built for
    // psf_max 1; the default psf_max already leaves that room.
    const Size sizes[] = {
        {16000.0f, 1.0f, 0.0f, 647},      {16000.0f, 1.0f, 1.0f, 969},      {16000.0f, 2.0f, 0.0f, 1287},
        {16000.0f, 2.0f, 1.0f, 1287},     {16000.0f, 2.0f, 1.25f, 1287},    {16000.0f, 2.0f, INFINITY, 1609},
        {16000.0f, 0.5f, INFINITY, 969},  {44100.0f, 1.0f, 1.0f, 2655},     {44100.0f, 2.0f, 1.0f, 3535},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.fs << " Hz, psf_max " << s.psf_max << ", lowering below "
                                        << s.lowering_ratio);
        TransformParams p(s.fs);
        p.psf_max = s.psf_max;
        p.lowering_ratio = s.lowering_ratio;
        Transform t;
        t.setup(p);
        EXPECT_EQ(t.window.len, s.winlen);
        EXPECT_EQ(p.winlen, s.winlen);
        EXPECT_EQ(t.inner_offset, s.winlen / 2 - t.inner_len / 2);
        EXPECT_EQ(t.edge_taper.active(), s.lowering_ratio > 0.0f);
    }
}

TEST(TransformPitchDownFrame, TheRoomForTheTaperGivesWayToTheFlushBound) {
    // At 192 kHz with a 1-sample hop the wider frame would break the bound on
    // frame^2 / hop; the call keeps the frame it had without it.
    TransformParams p(192000.0f);
    p.timestep = 1;
    p.psf_max = 1.0f;
    p.lowering_ratio = 1.0f;
    Transform t;
    ASSERT_NO_THROW(t.setup(p));
    EXPECT_EQ(t.window.len, 7687);
}
