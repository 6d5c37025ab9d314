/*
 * Runs whole signals through the transform with the shared test helpers and checks what can be
 * heard. Defaults keep the input's length and timing, and silence stays zero. A pitch ratio moves
 * F0 while bursts and formants stay put, and a target F0 pulls voiced frames onto it. The queue
 * stretch reads the input at a steady rate, runs repeat bit for bit, and out-of-range or extreme
 * curve and stretch values are ignored, bounded or refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "transform_test_signals.h"

using namespace transform_test;

namespace {

enum class Kind { Vowel, Glide, Noise };

// Vowel holds F0 at 120 Hz, Glide sweeps it from 100 to 220 Hz and Noise is unvoiced; the last
// return is reached by no enumerator.
std::vector<float> make_signal(Kind kind, float fs, int n) {
    switch (kind) {
        case Kind::Vowel: return voiced(fs, n, 120.0, 120.0);
        case Kind::Glide: return voiced(fs, n, 100.0, 220.0);
        case Kind::Noise: return noise(n, 0.3f, 11);
    }
    return {};
}

// Pearson correlation of two equally long series: means removed, then the cross sum over the root
// of the product of both sums of squares; a constant series makes that product zero and the result
// NaN.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double>(a.size());
    mb /= static_cast<double>(b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// Correlation of the output's harmonic levels (F0 f0_out, up to 3.5 kHz)
// with the formant envelope, at its own place or moved by ratio.
double formant_match(const std::vector<float>& y, float fs, double f0_out, double ratio) {
    std::vector<double> levels, envelope;
    for (int h = 1; h * f0_out < 3500.0; ++h) {
        // Levels are measured over the middle three fifths of the output, leaving out the first
        // and last fifth, and the 1e-9 keeps the log finite for a missing harmonic.
        levels.push_back(std::log(amplitude_at(y, y.size() / 5, y.size() * 4 / 5, h * f0_out, fs) + 1e-9));
        // Dividing by ratio reads the envelope where the harmonic came from if the formants moved
        // with the pitch: with ratio 1.5 the harmonic at 1800 Hz is compared with the envelope at
        // 1200 Hz.
        envelope.push_back(std::log(formant_gain(h * f0_out / ratio)));
    }
    return correlation(levels, envelope);
}

std::vector<float> psf_curve_run(const std::vector<float>& x, float fs, std::vector<float> values) {
    return run(x, fs, [&](TransformParams& p) {
        const int32_t n = static_cast<int32_t>(values.size());
        p.psfs_ts.reset(n);
        p.psfs_vs.reset(n);
        for (int32_t i = 0; i < n; ++i) {
            // One curve point every 0.1 s, so the values {16, 3} give ratio 16 at 0 s and 3 at 0.1
            // s.
            const float t = 0.1f * static_cast<float>(i);
            p.psfs_ts.append(&t, 1);
        }
        p.psfs_vs.append(values.data(), n);
    });
}

}  // namespace

TEST(TransformBehaviour, DefaultsReproduceTheInputInTime) {
    struct Case { Kind kind; float fs; };
    const Case cases[] = {{Kind::Vowel, 16000.0f}, {Kind::Glide, 16000.0f}, {Kind::Noise, 16000.0f},
                          {Kind::Glide, 44100.0f}, {Kind::Noise, 22050.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ", " << c.fs << " Hz");
        // Half a second plus 37 samples, e.g. 8037 at 16 kHz or 22087 at 44.1 kHz.
        const int n = static_cast<int>(c.fs * 0.5f) + 37;
        const std::vector<float> x = make_signal(c.kind, c.fs, n);
        Transform t;
        const std::vector<float> y = run(x, c.fs, {}, {}, 0, &t);
        ASSERT_EQ(y.size(), x.size());
        // The cross-correlation peak, searched within 40 samples each way, must sit at lag 0: the
        // output carries no delay.
        EXPECT_EQ(xcorr_peak(y, x, 40), 0);
        EXPECT_GT(snr_db(x, y, 0, y.size()), 100.0);  // about 136 dB measured
        // Frames were scored by the lag estimator and none of them failed.
        EXPECT_EQ(t.lag_failures, 0);
        EXPECT_GT(t.lag_frames, 0);
    }
}

TEST(TransformBehaviour, SilenceStaysSilentAndUnscored) {
    const float fs = 16000.0f;
    const std::vector<float> x(8000, 0.0f);
    Transform t;
    // Even with a pitch ratio of 1.4, all-zero input gives all-zero output, and no frame reaches
    // the lag estimator's counters.
    const std::vector<float> y = run(x, fs, {}, [](Transform& o) { o.psf = 1.4f; }, 0, &t);
    ASSERT_EQ(y.size(), x.size());
    for (float v : y) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(t.lag_frames, 0);
    EXPECT_EQ(t.lag_failures, 0);
}

TEST(TransformBehaviour, PitchScalingMovesF0AndKeepsTheLength) {
    const float fs = 16000.0f;
    const std::vector<float> x = voiced(fs, 16000, 120.0, 120.0);
    for (float psf : {1.5f, 0.7f, 1.9f}) {
        const std::vector<float> y = run(x, fs, {}, [psf](Transform& t) { t.psf = psf; });
        ASSERT_EQ(y.size(), x.size());
        // psf 1.5, for example, gives a 180 Hz target that must be met within 0.36 Hz.
        const double target = 120.0 * psf;
        const double f0 = harmonic_f0(y, fs, 6000, 10000, 0.7 * target, 1.3 * target);
        EXPECT_NEAR(f0, target, 0.002 * target) << psf;
    }
}

TEST(TransformBehaviour, PitchScalingKeepsABurstInPlace) {
    // A 0.4 s voiced burst at 0.3 s: its half-level onset and offset stay
    // within 10 ms (measured: 8 ms at most).
    const float fs = 16000.0f;
    const std::vector<float> v = voiced(fs, 16000, 120.0, 160.0);
    std::vector<float> x(16000, 0.0f);
    // The burst spans 0.3 s to 0.7 s, with 80-sample (5 ms) linear ramps at both ends.
    for (int i = 4800; i < 11200; ++i)
        x[static_cast<size_t>(i)] = v[static_cast<size_t>(i)] * static_cast<float>(std::min(1.0, (i - 4800) / 80.0) *
                                                                                   std::min(1.0, (11200 - i) / 80.0));
    // Energy in 16-sample (1 ms) blocks; the first and last blocks above a quarter of the peak
    // energy, that is above half its amplitude, mark the onset and offset in samples.
    auto edges = [](const std::vector<float>& y) {
        std::vector<double> level(y.size() / 16);
        double top = 0.0;
        for (size_t k = 0; k < level.size(); ++k) {
            for (size_t i = 0; i < 16; ++i) level[k] += static_cast<double>(y[k * 16 + i]) * y[k * 16 + i];
            top = std::max(top, level[k]);
        }
        int first = -1, last = -1;
        for (size_t k = 0; k < level.size(); ++k)
            if (level[k] > 0.25 * top) {
                if (first < 0) first = static_cast<int>(k);
                last = static_cast<int>(k);
            }
        return std::make_pair(first * 16, last * 16);
    };
    const auto in_edges = edges(x);
    for (float psf : {1.5f, 0.7f, 1.9f, 0.5f}) {
        const std::vector<float> y = run(x, fs, {}, [psf](Transform& t) { t.psf = psf; });
        const auto out_edges = edges(y);
        EXPECT_NEAR(out_edges.first, in_edges.first, 160) << psf;
        EXPECT_NEAR(out_edges.second, in_edges.second, 160) << psf;
    }
}

TEST(TransformBehaviour, PitchScalingKeepsTheFormants) {
    const float fs = 16000.0f;
    const std::vector<float> x = voiced(fs, 16000, 120.0, 120.0);
    for (float psf : {1.5f, 0.7f}) {
        // kept runs with the default envelope handling, while moved switches esp off.
        const std::vector<float> kept = run(x, fs, {}, [psf](Transform& t) { t.psf = psf; });
        const std::vector<float> moved = run(x, fs, {}, [psf](Transform& t) {
            t.psf = psf;
            t.esp = false;
        });
        EXPECT_GT(formant_match(kept, fs, 120.0 * psf, 1.0), 0.95) << psf;   // about 0.99 measured
        // The kept output must not follow an envelope shifted along with the pitch.
        EXPECT_LT(formant_match(kept, fs, 120.0 * psf, psf), 0.6) << psf;
        EXPECT_GT(formant_match(moved, fs, 120.0 * psf, psf), 0.95) << psf;  // without the envelope they move
    }
}

TEST(TransformBehaviour, TargetF0PutsVoicedFramesOnIt) {
    const float fs = 16000.0f;
    const std::vector<float> x = voiced(fs, 16000, 100.0, 200.0);
    const std::vector<float> y = run(x, fs, {}, [](Transform& t) { t.set_f0 = 150.0f; });
    ASSERT_EQ(y.size(), x.size());
    // Frames 20 to 179 leave out the track's edges; a frame counts as voiced above 0.5 and as on
    // target within 3%, that is 4.5 Hz.
    const F0Track track = f0_track(y, fs);
    int voiced_frames = 0, on_target = 0;
    for (size_t k = 20; k < 180; ++k) {
        if (!(track.voicing[k] > 0.5f)) continue;
        ++voiced_frames;
        if (std::fabs(track.f0[k] - 150.0f) < 0.03f * 150.0f) ++on_target;
    }
    ASSERT_GT(voiced_frames, 140);
    EXPECT_GT(on_target, voiced_frames * 9 / 10);
}

TEST(TransformBehaviour, QueueStretchesTime) {
    // The F0 of a glide, read at output time t, is the input's at t times the rate.
    const float fs = 16000.0f;
    const int n = 24000;
    const std::vector<float> x = voiced(fs, n, 100.0, 250.0);
    const F0Track in_track = f0_track(x, fs);
    struct Case { float tsf, rate, ts_bdi, ts_bdm; int pad; };
    // The first case sets ts_bdi to 1.5 - 1.5 / 1.5 = 0.5 and plays 1.5 times faster; the second
    // plays at half speed, and its pad of n makes room for the 2n-sample output.
    const Case cases[] = {{-0.5f, 1.5f, 1.5f - 1.5f / 1.5f, 1.0f, 0}, {1.0f, 0.5f, 0.0f, 3.0f, n}};
    for (const Case& c : cases) {
        const std::vector<float> y = run(
            x, fs,
            [&c](TransformParams& p) {
                p.ts_bdi = c.ts_bdi;
                p.ts_bdm = c.ts_bdm;
            },
            [&c](Transform& t) { t.tsf = c.tsf; }, c.pad);
        ASSERT_EQ(y.size(), static_cast<size_t>(n + c.pad));
        // Only the first n / rate output samples carry the input: 16000 for rate 1.5, 48000 for
        // rate 0.5.
        const std::vector<float> head(y.begin(), y.begin() + static_cast<long>(n / c.rate));
        const F0Track out_track = f0_track(head, fs);
        int compared = 0, matching = 0;
        for (size_t k = 10; k + 10 < out_track.f0.size(); ++k) {
            // Output frame k is compared with input frame round(k * rate) and counts as matching
            // when the ratio of the two F0s is within 3% of 1.
            const size_t source = static_cast<size_t>(std::lround(static_cast<double>(k) * c.rate));
            if (source >= in_track.f0.size() || !(in_track.voicing[source] > 0.5f)) continue;
            ++compared;
            if (std::fabs(out_track.f0[k] / in_track.f0[source] - 1.0f) < 0.03f) ++matching;
        }
        ASSERT_GT(compared, 100) << c.tsf;
        EXPECT_GT(matching, compared * 85 / 100) << c.tsf;
    }
}

TEST(TransformBehaviour, RunsAreBitIdentical) {
    const float fs = 16000.0f;
    const std::vector<float> x = voiced(fs, 8000, 110.0, 170.0);
    // Phase randomisation and a stretch are both on, yet the two runs must agree sample for
    // sample.
    auto options = [](Transform& t) {
        t.psf = 1.5f;
        t.phase_rand_std = 0.5f;
        t.tsf = -0.2f;
    };
    const std::vector<float> a = run(x, fs, [](TransformParams& p) { p.ts_bdi = 0.1f; }, options);
    const std::vector<float> b = run(x, fs, [](TransformParams& p) { p.ts_bdi = 0.1f; }, options);
    ASSERT_EQ(a.size(), x.size());
    EXPECT_EQ(a, b);
}

TEST(TransformBehaviour, RatioCurvePointsOutOfRangeLeaveThePitch) {
    const float fs = 16000.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> x = voiced(fs, 8000, 130.0, 130.0);
    const std::vector<float> plain = run(x, fs);
    // Zero, negative and NaN ratio points each leave the output identical to a run without a
    // curve.
    for (const std::vector<float>& values :
         {std::vector<float>{0.0f, 0.0f}, std::vector<float>{-1.0f, -0.5f}, std::vector<float>{nan}}) {
        EXPECT_EQ(psf_curve_run(x, fs, values), plain);
    }
}

TEST(TransformBehaviour, ExtremeCurveAndStretchValuesStayBounded) {
    const float fs = 16000.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> x = voiced(fs, 4000, 130.0, 130.0);
    // Ratios up to the bound of 16 run (an infinite one leaves the pitch
    // unchanged); a larger one is refused, naming the curve.
    for (const std::vector<float>& values :
         {std::vector<float>{16.0f, 3.0f}, std::vector<float>{inf, 1.0e-30f}, std::vector<float>{1.0e-30f, 3.0f}}) {
        const std::vector<float> y = psf_curve_run(x, fs, values);
        ASSERT_EQ(y.size(), x.size());
        for (float v : y) ASSERT_TRUE(std::isfinite(v));
    }
    try {
        psf_curve_run(x, fs, {1.0e30f, 3.0f});
        ADD_FAILURE() << "accepted a pitch ratio of 1e30";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "psfs: the pitch ratios must be at most 16.");
    }
    // An envelope scale that overflows to infinity with the pitch ratio.
    for (float esf : {3.0e38f, -3.0e38f}) {
        const std::vector<float> y = run(x, fs, {}, [esf](Transform& t) {
            t.esf = esf;
            t.psf = 2.0f;
        });
        ASSERT_EQ(y.size(), x.size()) << esf;
        for (float v : y) ASSERT_TRUE(std::isfinite(v)) << esf;
    }
    // Huge and infinite stretch factors, with ts_bdi at 0.05, must keep the length and give only
    // finite samples.
    for (float tsf : {1.0e30f, -1.0e30f, inf, -inf}) {
        const std::vector<float> y = run(x, fs, [](TransformParams& p) { p.ts_bdi = 0.05f; },
                                         [tsf](Transform& t) { t.tsf = tsf; });
        ASSERT_EQ(y.size(), x.size()) << tsf;
        for (float v : y) ASSERT_TRUE(std::isfinite(v)) << tsf;
    }
}
