#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fft/fft.h"
#include "speech/framing/blackman_window.h"
#include "speech/spectral/envelope_estimator.h"

namespace {

std::unique_ptr<EnvelopeEstimator> make(float fs, int n, int order, float f0) {
    EnvelopeEstimatorParams p{fs, n, order, f0};
    return std::unique_ptr<EnvelopeEstimator>(EnvelopeEstimator::create(p));
}

void fill_constant(ComplexBuffer& x, int bins, float value) {
    x.reset(bins);
    x.len = bins;
    for (int k = 0; k < bins; ++k) x.data[k] = std::complex<float>(value, 0.0f);
}

// Known smooth envelope in dB: a falling tilt and three formants.
double true_envelope_db(double f) {
    auto bump = [f](double centre, double width, double height) {
        const double u = (f - centre) / width;
        return height * std::exp(-u * u);
    };
    return -f / 400.0 + bump(750.0, 350.0, 18.0) + bump(1700.0, 400.0, 14.0) + bump(2800.0, 450.0, 10.0);
}

// Spectrum (N/2+1 bins) of a Blackman-windowed harmonic signal whose harmonic
// amplitudes follow true_envelope_db; gain = the window's sum / 2, the
// spectral peak of a unit-amplitude sinusoid.
void harmonic_spectrum(float fs, int n, double f0, ComplexBuffer& spectrum, double& gain) {
    std::vector<float> w(n);
    fill_blackman(w.data(), n);
    double sum = 0.0;
    for (float v : w) sum += v;
    gain = sum / 2.0;
    FloatBuffer frame;
    frame.reset(n);
    frame.len = n;
    for (int t = 0; t < n; ++t) {
        double x = 0.0;
        for (int h = 1; h * f0 < 0.5 * fs; ++h) {
            const double amp = std::pow(10.0, true_envelope_db(h * f0) / 20.0);
            x += amp * std::cos(6.283185307179586 * h * f0 * t / fs + 0.7 * h * h);
        }
        frame.data[t] = static_cast<float>(x * w[t]);
    }
    spectrum.reset(n / 2 + 1);
    tarnwell::rfft(tarnwell::fft_forward_single, frame, spectrum, n);
}

}  // namespace

TEST(EnvelopeEstimator, CreationDerivesTheOrderWithCeil) {
    EnvelopeEstimatorParams p{16000.0f, 1024, 7, 150.0f};
    std::unique_ptr<EnvelopeEstimator> e(EnvelopeEstimator::create(p));
    EXPECT_EQ(p.order, 54);  // ceilf(53.333332)
    EXPECT_EQ(e->order, 54);
    EXPECT_EQ(e->reduced_size, 256);
    EXPECT_EQ(e->f0, -1.0f);
    EXPECT_EQ(e->iterations, 5);
    EXPECT_EQ(e->decimation, 4);
    EXPECT_EQ(e->stop_threshold, 0.23025852f);
    EXPECT_EQ(e->lifter_window.len, 55);
    EXPECT_EQ(e->lifter_window.data[0], 1.0f);
    EXPECT_EQ(e->lifter.capacity, 109);
    // h = 12 bins in 200 Hz.
    EXPECT_EQ(e->smoothing_window.len, 13);
    const float edge[] = {1.0f, 0.77355343f, 0.34000003f, 0.066446625f, 1.4901161e-08f};
    ASSERT_EQ(e->edge_window.len, 5);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(e->edge_window.data[i], edge[i]) << i;

    EnvelopeEstimatorParams q{16000.0f, 512, 30, -1.0f};
    std::unique_ptr<EnvelopeEstimator> g(EnvelopeEstimator::create(q));
    EXPECT_EQ(q.order, 30);  // used as given, not written
    EXPECT_EQ(g->order, 30);
    EXPECT_EQ(g->smoothing_window.len, 7);  // h = 6
    EXPECT_NEAR(g->smoothing_window.data[0], 0.3311258f, 1e-6f);
    float sum = 0.0f;
    for (int i = 0; i < 7; ++i) sum += g->smoothing_window.data[i];
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

TEST(EnvelopeEstimator, CutOffPerFrame) {
    // The cut-off L shows as the lifter's length L + 1.
    struct Case { int n; int order; float create_f0; float frame_f0; int cut; };
    const Case cases[] = {
        {1024, 0, 150.0f, 150.0f, 54},  // order 54; ord 53 -> a 63 -> 92
        {512, 0, 150.0f, 150.0f, 54},   // N/8 = 64
        {256, 0, 150.0f, 150.0f, 32},   // N/8 = 32
        {1024, 0, 150.0f, 100.0f, 54},  // bound 140, order 54
        {2048, 200, -1.0f, 100.0f, 140},  // ord 80 -> a 96 -> 140
        {2048, 200, -1.0f, 150.0f, 92},
        {2048, 200, -1.0f, -1.0f, 200},   // no F0: ord = order, bound 351
        {2048, 200, -1.0f, 16000.0f, 1},  // f0 = fs: ord 1
        {2048, 200, -1.0f, 1.0e-30f, 200},  // tiny f0: as large an order as can matter
    };
    for (const Case& c : cases) {
        auto e = make(16000.0f, c.n, c.order, c.create_f0);
        e->f0 = c.frame_f0;
        ComplexBuffer spec;
        fill_constant(spec, c.n / 2 + 1, 0.5f);
        FloatBuffer env;
        env.reset(c.n / 2 + 1);
        e->process(spec, env);
        EXPECT_EQ(e->lifter.len - 1, c.cut) << "N " << c.n << " frame f0 " << c.frame_f0;
        EXPECT_EQ(e->lifter.data[0], 1.0f);
        EXPECT_EQ(e->lifter.data[c.cut], 1.4901161e-08f);
        EXPECT_EQ(env.len, c.n / 2 + 1);
        for (int k = 0; k < env.len; ++k) ASSERT_NEAR(env.data[k], 0.5f, 1e-3f) << k;
    }
}

TEST(EnvelopeEstimator, SilentFrameGivesTheFloor) {
    auto e = make(16000.0f, 1024, 0, 150.0f);
    ComplexBuffer spec;
    fill_constant(spec, 513, 0.0f);
    FloatBuffer env;
    env.reset(513);
    e->process(spec, env);
    ASSERT_EQ(env.len, 513);
    for (int k = 0; k < 513; ++k) ASSERT_NEAR(env.data[k], 4.7683716e-07f, 1e-11f) << k;
}

TEST(EnvelopeEstimator, UnitMagnitudesGiveExactlyOne) {
    auto e = make(16000.0f, 512, 0, 150.0f);
    ComplexBuffer spec;
    spec.reset(257);
    spec.len = 257;
    for (int k = 0; k < 257; ++k) spec.data[k] = std::polar(1.0f, 0.0f);
    FloatBuffer env;
    env.reset(300);
    e->f0 = 120.0f;
    e->process(spec, env);
    ASSERT_EQ(env.len, 257);
    for (int k = 0; k < 257; ++k) ASSERT_EQ(env.data[k], 1.0f) << k;
}

TEST(EnvelopeEstimator, StopRules) {
    auto e = make(16000.0f, 512, 0, 150.0f);
    const float t = e->stop_threshold;
    const float below = std::nextafter(t, 0.0f);
    // Strict threshold: d equal to it goes on.
    EXPECT_FALSE(e->stop_after_pass(1, t, -1.0f));
    EXPECT_TRUE(e->stop_after_pass(1, below, -1.0f));
    EXPECT_TRUE(e->stop_after_pass(1, 0.0f, -1.0f));
    // From the second pass on: a fall below 0.01, or a rise, ends the passes.
    EXPECT_TRUE(e->stop_after_pass(2, 1.0f, 1.005f));
    EXPECT_TRUE(e->stop_after_pass(2, 1.0f, 0.9f));
    EXPECT_FALSE(e->stop_after_pass(2, 1.0f, 1.02f));
    // The last allowed pass.
    EXPECT_FALSE(e->stop_after_pass(4, 1.0f, 1.5f));
    EXPECT_TRUE(e->stop_after_pass(5, 1.0f, 1.5f));
    e->iterations = 1;
    EXPECT_TRUE(e->stop_after_pass(1, 100.0f, -1.0f));
}

TEST(EnvelopeEstimator, FollowsTheHarmonicPeaks) {
    const float fs = 16000.0f;
    const int n = 1024;
    const double f0 = 150.0;
    ComplexBuffer spec;
    double gain = 0.0;
    harmonic_spectrum(fs, n, f0, spec, gain);
    auto e = make(fs, n, 0, static_cast<float>(f0));
    e->f0 = static_cast<float>(f0);
    FloatBuffer env;
    env.reset(n / 2 + 1);
    e->process(spec, env);
    // From the third harmonic up: the lowest two border the empty band below
    // f0, where the smooth curve cannot turn fast enough at this order.
    double worst = 0.0;
    for (int h = 3; h * f0 <= 7950.0; ++h) {
        const int k = static_cast<int>(std::lround(h * f0 * n / fs));
        const double truth = true_envelope_db(h * f0) + 20.0 * std::log10(gain);
        const double est = 20.0 * std::log10(env.data[k]);
        EXPECT_NEAR(est, truth, 3.0) << "harmonic " << h;
        worst = std::max(worst, std::fabs(est - truth));
    }
    RecordProperty("worst_db", std::to_string(worst));
}

TEST(EnvelopeEstimator, MorePassesRaiseTheCurveTowardsThePeaks) {
    const float fs = 16000.0f;
    const int n = 1024;
    ComplexBuffer spec;
    double gain = 0.0;
    harmonic_spectrum(fs, n, 150.0, spec, gain);
    auto e = make(fs, n, 0, 150.0f);
    e->f0 = 150.0f;
    FloatBuffer one;
    one.reset(513);
    FloatBuffer many;
    many.reset(513);
    e->iterations = 1;
    e->process(spec, one);
    e->iterations = 5;
    e->process(spec, many);
    // The single pass is the plain cepstral smoothing of the peaks, which sits
    // below them; the further passes lift it.
    double mean_one = 0.0;
    double mean_many = 0.0;
    for (int k = 10; k < 500; ++k) {
        mean_one += std::log(one.data[k]);
        mean_many += std::log(many.data[k]);
    }
    EXPECT_GT(mean_many, mean_one + 0.1 * 490);
    // The same inputs give the same envelope again.
    FloatBuffer again;
    again.reset(513);
    e->process(spec, again);
    for (int k = 0; k < 513; ++k) ASSERT_EQ(again.data[k], many.data[k]);
}

TEST(EnvelopeEstimator, RefusesWhatItCannotEstimate) {
    struct Case { float fs; int n; int order; float f0; };
    const Case bad[] = {
        {0.0f, 512, 10, -1.0f},      // no sample rate
        {16000.0f, 500, 10, -1.0f},  // not a power of two
        {16000.0f, 4, 10, -1.0f},    // below 8
        {16000.0f, 8, 10, -1.0f},    // 8 * 200 / 16000 < 1: no smoothing width
        {16000.0f, 512, 0, -1.0f},   // order below 1
        {16000.0f, 512, 10, 1.0e-35f},  // order too large to hold
    };
    for (const Case& c : bad) {
        EnvelopeEstimatorParams p{c.fs, c.n, c.order, c.f0};
        EXPECT_THROW(delete EnvelopeEstimator::create(p), std::invalid_argument) << c.fs << " " << c.n;
    }

    auto e = make(16000.0f, 512, 0, 150.0f);
    ComplexBuffer spec;
    fill_constant(spec, 257, 1.0f);
    FloatBuffer env;
    env.reset(257);
    e->iterations = 0;
    EXPECT_THROW(e->process(spec, env), std::invalid_argument);
    e->iterations = 5;
    e->f0 = 20000.0f;  // above fs: no cepstral coefficient left
    EXPECT_THROW(e->process(spec, env), std::invalid_argument);
    e->f0 = 150.0f;
    FloatBuffer small;
    small.reset(256);
    EXPECT_THROW(e->process(spec, small), std::invalid_argument);
    ComplexBuffer wrong;
    fill_constant(wrong, 513, 1.0f);
    EXPECT_THROW(e->process(wrong, env), std::invalid_argument);
    e->process(spec, env);
    EXPECT_EQ(env.data[0], 1.0f);
}

TEST(EnvelopeEstimator, WorkingEnvelopeAfterTheLastPass) {
    // A pass that ends on the pass limit still raises the working envelope to
    // its smooth curve; a pass that ends because the excess is small does not.
    const float fs = 16000.0f;
    const int n = 1024;
    const int bins = n / 2 + 1;
    ComplexBuffer harmonic;
    double gain = 0.0;
    harmonic_spectrum(fs, n, 150.0, harmonic, gain);
    struct Case { const char* name; bool smooth_input; int iterations; bool raised; };
    const Case cases[] = {
        {"harmonic, one pass", false, 1, true},
        {"harmonic, two passes", false, 2, true},
        {"gentle curve, converged", true, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatBuffer mags;
        mags.reset(bins);
        mags.len = bins;
        for (int k = 0; k < bins; ++k) {
            mags.data[k] = c.smooth_input ? std::exp(0.05f * std::cos(6.2831855f * static_cast<float>(k) / 512.0f))
                                          : std::abs(harmonic.data[k]);
        }
        auto e = make(fs, n, 0, 150.0f);
        e->f0 = 150.0f;
        e->iterations = c.iterations;
        FloatBuffer env;
        env.reset(bins);
        e->estimate(mags, env);
        const int p = e->peak_envelope.len;
        float d = 0.0f;
        bool smooth_above = false;
        for (int k = 0; k < p; ++k) {
            d = std::max(d, e->peak_envelope.data[k] - e->smooth_envelope.data[k]);
            smooth_above = smooth_above || e->smooth_envelope.data[k] > e->peak_envelope.data[k];
        }
        ASSERT_TRUE(smooth_above);  // raising would change something
        ASSERT_EQ(d < e->stop_threshold, !c.raised);
        for (int k = 0; k < p; ++k) {
            const float peak = e->peak_envelope.data[k];
            const float smooth = e->smooth_envelope.data[k];
            if (c.raised) {
                ASSERT_GE(e->work_envelope.data[k], std::max(peak, smooth)) << k;
            } else {
                ASSERT_EQ(e->work_envelope.data[k], peak) << k;
            }
        }
        if (c.iterations == 1) {
            for (int k = 0; k < p; ++k)
                ASSERT_EQ(e->work_envelope.data[k], std::max(e->peak_envelope.data[k], e->smooth_envelope.data[k])) << k;
        }
    }
}
