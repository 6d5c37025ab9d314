#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "speech/transform/transform.h"

namespace {

// A set-up transform whose resampled frame holds sig(i) and whose previous
// segment holds the part of sig that starts d samples later than the lag
// reference, so that the expected lag is d.
class LagFixture : public ::testing::Test {
protected:
    Transform t;
    std::function<double(double)> sig;

    void SetUp() override {
        TransformParams p(16000.0f);
        t.setup(p);
        // Band-limited and aperiodic within the search range: a handful of
        // incommensurate sinusoids below 2 kHz.
        std::mt19937 gen(3);
        std::uniform_real_distribution<double> f(80.0, 2000.0), ph(0.0, 6.283185307179586);
        std::vector<double> freqs, phases;
        for (int k = 0; k < 12; ++k) {
            freqs.push_back(f(gen));
            phases.push_back(ph(gen));
        }
        sig = [freqs, phases](double i) {
            double s = 0.0;
            for (size_t k = 0; k < freqs.size(); ++k) s += std::sin(6.283185307179586 * freqs[k] * i / 16000.0 + phases[k]);
            return 0.2 * s;
        };
    }

    void load(double d) {
        for (int32_t i = 0; i < t.resampled.len; ++i) t.resampled.data[i] = static_cast<float>(sig(i));
        const int32_t ref_start = t.inner_offset - t.hop;
        for (int32_t j = 0; j < t.inner_len; ++j) t.out_segment.data[j] = static_cast<float>(sig(ref_start + j + d));
    }
};

// A smooth pulse at absolute position centre.
std::function<double(double)> pulse(double centre) {
    return [centre](double i) { return std::exp(-(i - centre) * (i - centre) / (2.0 * 30.0 * 30.0)); };
}

}  // namespace

TEST_F(LagFixture, FindsIntegerAndFractionalShifts) {
    for (double d : {0.0, 5.0, -37.0, 100.0, -150.0, 2.5, -10.25, 60.4}) {
        load(d);
        const int64_t frames = t.lag_frames, failures = t.lag_failures;
        const float lag = t.estimate_lag(t.resampled, t.out_segment);
        EXPECT_NEAR(lag, d, 0.15) << d;
        EXPECT_EQ(t.lag_frames, frames + 1);
        EXPECT_EQ(t.lag_failures, failures) << d;
        EXPECT_EQ(t.correlation.len, t.inner_fft_size);
        // The reference is the W2 samples where the previous segment lay.
        EXPECT_EQ(t.lag_reference.data[0], t.resampled.data[t.inner_offset - t.hop]);
    }
}

TEST_F(LagFixture, SilenceGivesZeroAndCountsNothing) {
    load(12.0);
    for (int32_t j = 0; j < t.out_segment.len; ++j) t.out_segment.data[j] = 0.0f;
    EXPECT_EQ(t.estimate_lag(t.resampled, t.out_segment), 0.0f);
    load(12.0);
    for (int32_t i = 0; i < t.resampled.len; ++i) t.resampled.data[i] = 1e-6f;
    EXPECT_EQ(t.estimate_lag(t.resampled, t.out_segment), 0.0f);
    EXPECT_EQ(t.lag_frames, 0);
    EXPECT_EQ(t.lag_failures, 0);
}

TEST_F(LagFixture, PeakBeyondTheRangeFails) {
    // The pulses lie 250 samples apart: within the range the correlation
    // still rises at the edge, which is therefore no strict maximum.
    sig = pulse(t.inner_offset - t.hop + 280.0);
    load(250.0);
    const float lag = t.estimate_lag(t.resampled, t.out_segment);
    EXPECT_EQ(lag, static_cast<float>(t.max_lag));
    EXPECT_EQ(t.lag_frames, 1);
    EXPECT_EQ(t.lag_failures, 1);
}

TEST_F(LagFixture, VertexPastTheRangeIsClampedAndFails) {
    sig = pulse(t.inner_offset - t.hop + 240.0);
    load(t.max_lag + 0.3);
    EXPECT_EQ(t.estimate_lag(t.resampled, t.out_segment), static_cast<float>(t.max_lag));
    EXPECT_EQ(t.lag_frames, 1);
    EXPECT_EQ(t.lag_failures, 1);
    sig = pulse(t.inner_offset - t.hop + 80.0);
    load(-t.max_lag - 0.3);
    EXPECT_EQ(t.estimate_lag(t.resampled, t.out_segment), -static_cast<float>(t.max_lag));
    EXPECT_EQ(t.lag_frames, 2);
    EXPECT_EQ(t.lag_failures, 2);
}
