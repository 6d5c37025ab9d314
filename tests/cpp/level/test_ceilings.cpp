/*
 * Tests the helpers that bound the transform's corrections: peak and weighted peak levels,
 * weighted energy, and scaling a segment down to a level or energy ceiling. It then runs the whole
 * transform on hostile signals and checks that the output peak stays within 12 dB of the input
 * peak. The unit tests call the free functions on small arrays whose expected results are written
 * out. The parameterised suites build input with the hostile signal makers and push it through
 * run_transform or transform_test::run. The speech test runs each setting twice, once with the
 * Transform's own ceilings and once with all four set to infinity, and requires identical samples
 * and zero ceiling counters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "hostile_signals.h"
#include "speech/level/ceilings.h"
#include "speech/level/segment_levels.h"
#include "speech/transform/run_transform.h"

namespace {

// 12 dB as an amplitude ratio, 10^(12/20) ≈ 3.98; the tests divide the output peak by the input
// peak and compare the result against this.
const float kTwelveDb = std::pow(10.0f, 12.0f / 20.0f);

// The settings under which the corrections used to explode.
const std::vector<std::pair<const char*, OptionMap>>& settings() {
    // The table is function-local static, so it is built once on first call and shared by every
    // parameterised instance. Each label is printed in failure messages beside its options.
    static const std::vector<std::pair<const char*, OptionMap>> table = {
        {"defaults", {}},
        {"tsf 1.5", {{"tsf", "1.5"}}},
        {"tsf 3", {{"tsf", "3"}}},
        {"tsf -0.5", {{"tsf", "-0.5"}}},
        {"psf 0.6", {{"psf", "0.6"}}},
        {"psf 1.5", {{"psf", "1.5"}}},
        {"psf 2", {{"psf", "2"}}},
        {"esf 0.7", {{"esf", "0.7"}}},
        {"esf 1.3", {{"esf", "1.3"}}},
        {"set_f0 300", {{"set_f0", "300"}}},
        {"psf 1.4 phase_rand_std 1", {{"psf", "1.4"}, {"phase_rand_std", "1"}}},
    };
    return table;
}

// Sizes the ring exactly to x and runs with no score pointer and no curves. It then reads
// out.count samples in ring order through at(i), so the result's length is whatever the transform
// produced, not x.size().
std::vector<float> transform(const std::vector<float>& x, float fs, OptionMap options) {
    FloatRing in, out;
    in.reset(static_cast<int32_t>(x.size()));
    in.write(x.data(), static_cast<int32_t>(x.size()));
    run_transform(in, out, nullptr, {}, options, fs);
    std::vector<float> y(static_cast<size_t>(out.count));
    for (int32_t i = 0; i < out.count; ++i) y[static_cast<size_t>(i)] = out.at(i);
    return y;
}

}  // namespace

// peak_level is the largest |x| over the first n samples, and 0 when n is 0, so -INFINITY gives
// inf and a NaN in range gives NaN. The weighted peak is the largest |x·w|; over the first 4 that
// is max(0.5, 0.5, 0, 0.75) = 0.75.
TEST(CorrectionCeiling, PeakLevels) {
    const float x[] = {0.5f, -2.0f, -0.0f, 1.0f, -INFINITY, NAN};
    const float w[] = {1.0f, 0.25f, 1.0f, 0.75f, 0.0f, 1.0f};
    EXPECT_EQ(peak_level(x, 4), 2.0f);
    EXPECT_EQ(peak_level(x, 0), 0.0f);
    EXPECT_EQ(peak_level(x, 5), INFINITY);
    EXPECT_TRUE(std::isnan(peak_level(x, 6)));
    EXPECT_EQ(weighted_peak_level(x, w, 4), 0.75f);
    EXPECT_TRUE(std::isnan(weighted_peak_level(x, w, 5)));  // inf x 0
}

// The ceiling factor 4 multiplies input_peak, so the segment is scaled only when its level exceeds
// 4·input_peak. For "above", 8 > 2 gives a factor of 2/8 = 0.25, and x[1] becomes -1. A level
// exactly at the ceiling is kept, a silent input with a nonzero level is zeroed, and a level of 0
// or NaN is left alone with a false return.
TEST(CorrectionCeiling, ScalesASegmentDownToTheCeilingOnly) {
    struct Case { const char* name; float level; float input_peak; bool scaled; float factor; };
    const Case cases[] = {
        {"below", 1.0f, 0.5f, false, 1.0f},
        {"at the ceiling", 2.0f, 0.5f, false, 1.0f},
        {"above", 8.0f, 0.5f, true, 0.25f},
        {"silent input", 8.0f, 0.0f, true, 0.0f},
        {"nothing to scale", 0.0f, 0.0f, false, 1.0f},
        {"level not a number", NAN, 0.5f, false, 1.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> x = {1.0f, -4.0f, 0.5f};
        const bool scaled = apply_ceiling(x.data(), 3, c.level, c.input_peak, 4.0f);
        EXPECT_EQ(scaled, c.scaled) << c.name;
        EXPECT_EQ(x[1], -4.0f * c.factor) << c.name;
    }
}

// Compares weighted_energy with a double-precision sum of (x·w)^2. The tolerance is relative, so
// for n = 0 the expected 0 must be matched exactly.
TEST(CorrectionCeiling, WeightedEnergies) {
    for (int32_t n : {0, 1, 15, 16, 37}) {
        std::vector<float> x(static_cast<size_t>(n)), w(static_cast<size_t>(n));
        double expected = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = 0.25f * static_cast<float>(i % 7) - 0.7f;
            w[static_cast<size_t>(i)] = 1.0f / static_cast<float>(i + 1);
            const double v = static_cast<double>(x[static_cast<size_t>(i)]) * w[static_cast<size_t>(i)];
            expected += v * v;
        }
        EXPECT_NEAR(weighted_energy(x.data(), w.data(), n), expected, 1e-6 * expected) << n;
    }
    // A single NaN sample must make the energy NaN rather than being skipped.
    const float x[] = {1.0f, NAN, 2.0f};
    const float w[] = {1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(std::isnan(weighted_energy(x, w, 3)));
}

// Here the ceiling is 16·reference and the amplitude factor is the square root of the energy
// ratio. For "above", sqrt(16/64) = 0.5 turns x[1] into -2. A silent reference zeroes the segment,
// and a NaN energy leaves it untouched.
TEST(CorrectionCeiling, ScalesAnEnergyDownToTheCeilingOnly) {
    struct Case { const char* name; float energy; float reference; bool scaled; float factor; };
    const Case cases[] = {
        {"below", 1.0f, 1.0f, false, 1.0f},
        {"at the ceiling", 16.0f, 1.0f, false, 1.0f},
        {"above", 64.0f, 1.0f, true, 0.5f},
        {"silent reference", 8.0f, 0.0f, true, 0.0f},
        {"energy not a number", NAN, 1.0f, false, 1.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> x = {1.0f, -4.0f, 0.5f};
        const bool scaled = apply_energy_ceiling(x.data(), 3, c.energy, c.reference, 16.0f);
        EXPECT_EQ(scaled, c.scaled) << c.name;
        EXPECT_EQ(x[1], -4.0f * c.factor) << c.name;
    }
}

// Clicks, tones and sines, at every band layout, with and without band
// equalisation: the output peak stays within 12 dB of the input peak.
struct HostileCase {
    const char* name;
    // Builds the signal for the sample rate passed in.
    std::function<std::vector<float>(float)> make;
};

// The parameters are the sample rate, an index into the test's signals table, and whether band
// equalisation is on.
class PeakBound : public ::testing::TestWithParam<std::tuple<float, int, bool>> {};

TEST_P(PeakBound, OutputPeakWithin12DbOfTheInput) {
    static const HostileCase signals[] = {
        {"clicks", hostile::clicks},
        {"tone sequence", hostile::tone_sequence},
        {"sine 1 kHz", [](float fs) { return hostile::sine(fs, 1000.0); }},
        {"sine 3 kHz", [](float fs) { return hostile::sine(fs, 3000.0); }},
        {"sine 0.45 fs", [](float fs) { return hostile::sine(fs, 0.45 * fs); }},
        {"voice after silence", hostile::voice_after_silence},
        {"speech-like", hostile::speech_like},
    };
    // signal indexes signals[], whose seven entries match Range(0, 7) in the instantiation.
    const auto [fs, signal, eq] = GetParam();
    const HostileCase& s = signals[signal];
    const std::vector<float> x = s.make(fs);
    const float input_peak = hostile::peak(x);
    // Each setting is copied so that "eq" can be added without touching the shared static table.
    for (const auto& [setting, options] : settings()) {
        OptionMap o = options;
        o["eq"] = eq ? "true" : "false";
        const float ratio = hostile::peak(transform(x, fs, o)) / input_peak;
        EXPECT_LE(ratio, kTwelveDb) << s.name << ", " << setting << ", eq " << eq << ": output peak " << ratio
                                    << " times the input's";
    }
}

// 4 rates × 7 signals × 2 eq values give 56 instances, each running all 11 settings.
INSTANTIATE_TEST_SUITE_P(BandLayouts, PeakBound,
                         ::testing::Combine(::testing::Values(16000.0f, 22050.0f, 44100.0f, 48000.0f),
                                            ::testing::Range(0, 7), ::testing::Bool()));

// On speech the ceilings are never reached, so the output is exactly what the
// corrections give without them (and the counters stay at 0).
class SpeechUnchanged : public ::testing::TestWithParam<float> {};

TEST_P(SpeechUnchanged, CeilingsNeverAct) {
    const float fs = GetParam();
    const std::vector<float> x = hostile::speech_like(fs);
    // lowering: the pitch ratio below which the setting's envelope
    // correction moves the envelope down (0: never), as a call sets it up,
    // so that such frames are tapered as in a call.
    struct Setting { const char* name; float lowering; std::function<void(Transform&)> apply; };
    const Setting table[] = {
        {"defaults", 0.0f, [](Transform&) {}},
        {"tsf 3", 0.0f, [](Transform& t) { t.tsf = 3.0f; }},
        {"tsf -0.5", 0.0f, [](Transform& t) { t.tsf = -0.5f; }},
        {"psf 0.6", 1.0f, [](Transform& t) { t.psf = 0.6f; }},
        {"psf 2", 0.0f, [](Transform& t) { t.psf = 2.0f; }},
        {"tsf 1.5 psf 1.5", 0.0f, [](Transform& t) { t.tsf = 1.5f; t.psf = 1.5f; }},
        {"esf 0.7", 1.0f / 0.7f, [](Transform& t) { t.esf = 0.7f; }},
        {"esf 1.3", 0.0f, [](Transform& t) { t.esf = 1.3f; }},
        {"set_f0 300", 1.0f, [](Transform& t) { t.set_f0 = 300.0f; }},
        {"psf 1.4 phase_rand_std 1", 0.0f, [](Transform& t) { t.psf = 1.4f; t.phase_rand_std = 1.0f; }},
    };
    // An infinite ceiling can never be exceeded, so the second run is the reference with no
    // ceiling acting.
    const float off = std::numeric_limits<float>::infinity();
    for (const Setting& s : table) {
        // Both runs set the same lowering ratio through this hook, so the two outputs differ only
        // by the ceilings.
        auto frame_for_call = [&](TransformParams& p) { p.lowering_ratio = s.lowering; };
        for (bool eq : {true, false}) {
            // held receives the Transform of the first run so that its per-ceiling frame counters
            // can be read afterwards.
            Transform held;
            const std::vector<float> y = transform_test::run(x, fs, frame_for_call,
                                                             [&](Transform& t) { s.apply(t); t.eq = eq; }, 0, &held);
            const std::vector<float> free = transform_test::run(x, fs, frame_for_call, [&](Transform& t) {
                s.apply(t);
                t.eq = eq;
                t.envelope_ceiling = off;
                t.band_ceiling = off;
                t.output_ceiling = off;
                t.equalised_energy_ceiling = off;
            });
            EXPECT_EQ(held.envelope_ceiling_frames, 0) << s.name << ", eq " << eq;
            EXPECT_EQ(held.band_ceiling_frames, 0) << s.name << ", eq " << eq;
            EXPECT_EQ(held.output_ceiling_frames, 0) << s.name << ", eq " << eq;
            EXPECT_EQ(held.equalised_energy_ceiling_frames, 0) << s.name << ", eq " << eq;
            // The ASSERT stops the test before the loop could index past the shorter output. The
            // != count then fails on any bit-level difference, not just a large one.
            ASSERT_EQ(y.size(), free.size());
            size_t differing = 0;
            for (size_t i = 0; i < y.size(); ++i) differing += y[i] != free[i];
            EXPECT_EQ(differing, 0u) << s.name << ", eq " << eq;
        }
    }
}

// Each of the four rates runs all ten settings with eq on and off.
INSTANTIATE_TEST_SUITE_P(BandLayouts, SpeechUnchanged, ::testing::Values(16000.0f, 22050.0f, 44100.0f, 48000.0f));
