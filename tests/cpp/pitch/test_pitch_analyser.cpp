#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "speech/framing/blackman_window.h"
#include "speech/pitch/pitch_analyser.h"

namespace {

constexpr float kFs = 16000.0f;
constexpr int kN = 2048;          // frame FFT size (bin width 7.8125 Hz)
constexpr int kW = 640;           // analysis window
constexpr int kM = 8 * kN;        // response table resolution
constexpr int kBins = kN / 2 + 1;
constexpr double kPi = 3.141592653589793;
constexpr float kFloor = 1e-7f;   // flat background far below the 64 dB peak range

// Synthetic spectra built from the analysis window's own response: a tone is
// the window's main lobe centred at its frequency, so it matches the template
// the analyser tests peaks against.
class PitchAnalyserTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        window_ = new std::vector<double>(kW);
        FloatBuffer w;
        w.reset(kW);
        fill_normalised_blackman(w, kW);
        for (int i = 0; i < kW; ++i) (*window_)[i] = w.data[i];
        table_ = new FloatBuffer();
        table_->reset(kM / 2 + 1);
        table_->len = kM / 2 + 1;
        for (int k = 0; k <= kM / 2; ++k)
            table_->data[k] = static_cast<float>(20.0 * std::log10(lobe(static_cast<double>(k) * kN / kM)));
    }
    static void TearDownTestSuite() {
        delete window_;
        delete table_;
    }

    // |DTFT| of the window at an offset of `bins` frame-spectrum bins.
    static double lobe(double bins) {
        double re = 0.0, im = 0.0;
        for (int t = 0; t < kW; ++t) {
            const double phase = -2.0 * kPi * std::fabs(bins) * t / kN;
            re += (*window_)[t] * std::cos(phase);
            im += (*window_)[t] * std::sin(phase);
        }
        return std::hypot(re, im);
    }

    void SetUp() override {
        spectrum.reset(kBins);
        spectrum.len = kBins;
        clear();
    }

    void clear(float level = kFloor) {
        mags.assign(kBins, level);
    }
    // Adds the main lobe (|offset| < 9.6 bins) of a tone at freq Hz with peak amplitude amp.
    void tone(double freq, double amp) {
        const double centre = freq * kN / kFs;
        for (int k = 0; k < kBins; ++k) {
            const double off = k - centre;
            if (std::fabs(off) < 9.5) mags[k] += static_cast<float>(amp * lobe(off));
        }
    }
    // Harmonics 1 .. count of f0, harmonic `strong` at amplitude 1, the others at `rest`.
    void series(double f0, int count, int strong, double rest) {
        for (int h = 1; h <= count; ++h) tone(h * f0, h == strong ? 1.0 : rest);
    }

    std::unique_ptr<PitchAnalyser> make(float f0_min = 50.0f, float f0_max = 1000.0f) {
        return std::unique_ptr<PitchAnalyser>(PitchAnalyser::create({kFs, kN, f0_min, f0_max}));
    }
    // Runs one frame on the current magnitudes; returns F0, stores voicing.
    float run(PitchAnalyser& a) {
        for (int k = 0; k < kBins; ++k) spectrum.data[k] = {mags[k], 0.0f};
        voicing = -1.0f;
        float f0 = -1.0f;
        a.analyse_frame(spectrum, *table_, &f0, &voicing, static_cast<float>(kM) / kFs);
        return f0;
    }
    float run_tone(PitchAnalyser& a, double freq) {
        clear();
        tone(freq, 1.0);
        return run(a);
    }

    static std::vector<double>* window_;
    static FloatBuffer* table_;
    ComplexBuffer spectrum;
    std::vector<float> mags;
    float voicing = -1.0f;
};

std::vector<double>* PitchAnalyserTest::window_ = nullptr;
FloatBuffer* PitchAnalyserTest::table_ = nullptr;

float bin_hz(int k) { return static_cast<float>(k) * kFs / kN; }

TEST_F(PitchAnalyserTest, CreateSizesTheWorkingStorage) {
    auto a = make(27.5f, 3520.0f);
    EXPECT_EQ(a->fs, kFs);
    EXPECT_EQ(a->fft_size, kN);
    EXPECT_EQ(a->f0_min, 27.5f);
    EXPECT_EQ(a->f0_max, 3520.0f);
    EXPECT_EQ(a->magnitude.capacity, kBins);
    EXPECT_EQ(a->magnitude.len, kBins);
    for (const FloatBuffer* b : {&a->peak_freqs, &a->peak_levels, &a->divisor_scores}) {
        EXPECT_EQ(b->capacity, kBins);
        EXPECT_EQ(b->len, 0);
    }
    EXPECT_EQ(a->peak_used.capacity, kBins);
    EXPECT_EQ(a->candidates.capacity, 16);
    EXPECT_EQ(a->candidates.count, 0);
    EXPECT_EQ(a->history.capacity, 3);
    EXPECT_EQ(a->history.count, 0);
    EXPECT_EQ(a->median_work.capacity, 3);
    EXPECT_TRUE(a->extract_filepath.empty());
}

TEST_F(PitchAnalyserTest, CreateRefusesParametersItCannotWorkWith) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        PitchAnalyserParams params;
        const char* field;
    } cases[] = {
        {{kFs, 16, 50.0f, 500.0f}, "fft_size"}, {{kFs, 31, 50.0f, 500.0f}, "fft_size"},
        {{0.0f, kN, 50.0f, 500.0f}, "fs"},      {{nan, kN, 50.0f, 500.0f}, "fs"},
        {{kFs, kN, 0.0f, 500.0f}, "f0_min"},    {{kFs, kN, -1.0f, 500.0f}, "f0_min"},
        {{kFs, kN, nan, 500.0f}, "f0_min"},     {{kFs, kN, 50.0f, inf}, "f0_max"},
        {{kFs, kN, 50.0f, -5.0f}, "f0_max"},
    };
    for (const Case& c : cases) {
        try {
            delete PitchAnalyser::create(c.params);
            ADD_FAILURE() << c.field;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.field, 0), 0u) << e.what();
        }
    }
    delete PitchAnalyser::create({kFs, 32, 50.0f, 500.0f});  // the smallest size works
}

TEST_F(PitchAnalyserTest, PureToneIsItsInterpolatedFrequencyWithFullVoicing) {
    auto a = make();
    for (double freq : {97.3, 440.3, 612.9}) {
        const float f0 = run_tone(*a, freq);
        EXPECT_NEAR(f0, freq, 0.05) << freq;
        EXPECT_EQ(voicing, 1.0f);  // the tone is the only examined peak
        EXPECT_EQ(a->peak_freqs.len, 1);
        EXPECT_EQ(a->candidates.count, 0);
    }
}

TEST_F(PitchAnalyserTest, FailedFramesReportZeroAndEmptyTheHistory) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float f0_min, f0_max;
        std::function<void(PitchAnalyserTest&)> build;
    };
    const Case cases[] = {
        {"all zero", 50.0f, 1000.0f, [](PitchAnalyserTest& t) { t.clear(0.0f); }},
        {"f0_min above f0_max", 300.0f, 200.0f, [](PitchAnalyserTest& t) { t.tone(250.0, 1.0); }},
        {"range of one bin", 100.0f, 104.0f, [](PitchAnalyserTest& t) { t.tone(96.0, 1.0); }},
        {"strongest at lo below f0_min", 100.0f, 1000.0f,
         [](PitchAnalyserTest& t) {
             for (int k = 0; k < kBins; ++k) t.mags[k] = 1.0f / (k + 1);
         }},
        {"strongest beyond 4000 Hz, nothing examined", 50.0f, 5000.0f,
         [](PitchAnalyserTest& t) { t.tone(4500.0, 1.0); }},
        {"NaN bin", 50.0f, 1000.0f,
         [nan](PitchAnalyserTest& t) {
             t.tone(250.0, 1.0);
             t.mags[700] = nan;
         }},
        {"infinite bin", 50.0f, 1000.0f,
         [inf](PitchAnalyserTest& t) {
             t.tone(250.0, 1.0);
             t.mags[32] = inf;
         }},
    };
    for (const Case& c : cases) {
        auto a = make(c.f0_min, c.f0_max);
        run_tone(*a, 312.5);  // a success first where the range allows one
        run_tone(*a, 312.5);
        clear();
        c.build(*this);
        EXPECT_EQ(run(*a), 0.0f) << c.name;
        EXPECT_EQ(voicing, 0.0f) << c.name;
        EXPECT_EQ(a->history.count, 0) << c.name;
        EXPECT_EQ(a->history.read_pos, 0) << c.name;
        EXPECT_EQ(a->history.write_pos, 0) << c.name;
    }
}

TEST_F(PitchAnalyserTest, PlateauMaximumIsAPlainPeakAtItsBin) {
    auto a = make();
    mags[29] = mags[32] = 0.5f;
    mags[30] = mags[31] = 1.0f;  // equal: the lower bin is the strongest
    EXPECT_EQ(run(*a), bin_hz(30));
    EXPECT_EQ(voicing, 1.0f);
    ASSERT_EQ(a->peak_freqs.len, 1);
    EXPECT_EQ(a->peak_levels.data[0], 0.0f);
}

TEST_F(PitchAnalyserTest, StrongestPeakIsKeptWhateverItsShapeOthersMustMatchTheWindow) {
    auto a = make();
    // A narrow spike at bin 40 (312.5 Hz): not the window's lobe, kept as the strongest.
    auto spike = [this](int k, float amp) {
        mags[k] = amp;
        mags[k - 1] = mags[k + 1] = 0.1f * amp;
    };
    spike(40, 1.0f);
    spike(80, 0.5f);  // a second spike at the octave: examined, rejected by its shape
    EXPECT_EQ(run(*a), bin_hz(40));
    EXPECT_NEAR(voicing, 1.0 / 1.5, 1e-5);
    EXPECT_EQ(a->peak_freqs.len, 1);

    clear();
    spike(40, 1.0f);
    tone(625.0, 0.5);  // the same level with the window's shape is accepted
    EXPECT_EQ(run(*a), bin_hz(40));
    EXPECT_NEAR(voicing, 1.0, 1e-5);
    EXPECT_EQ(a->peak_freqs.len, 2);
}

TEST_F(PitchAnalyserTest, ZeroNeighbourKeepsThePeakAtItsBinCentre) {
    auto a = make();
    clear(0.0f);
    mags[40] = 1.0f;
    mags[41] = 0.25f;  // bin 39 stays exactly 0: no parabola through minus infinity dB
    mags[90] = 0.5f;   // a second isolated bin: counted, not accepted
    mags[91] = 0.2f;
    const float f0 = run(*a);
    EXPECT_EQ(f0, bin_hz(40));
    EXPECT_NEAR(voicing, 1.0 / 1.5, 1e-5);
    EXPECT_EQ(a->peak_freqs.len, 1);
}

TEST_F(PitchAnalyserTest, OctaveCorrectionWhenTheSecondHarmonicIsStrongest) {
    auto a = make();
    series(250.0, 15, 2, 0.5);  // odd harmonics lift divisor 2 by about 6 dB
    EXPECT_EQ(run(*a), 250.0f);
    ASSERT_EQ(a->candidates.count, 1);
    EXPECT_EQ(a->candidates.at(0), 250.0f);
    EXPECT_NEAR(voicing, 1.0, 1e-5);

    auto b = make();
    clear();
    for (int h = 1; h <= 15; ++h) tone(250.0 * h, h == 2 ? 1.0 : (h % 2 == 0 ? 0.5 : 0.01));
    EXPECT_EQ(run(*b), 500.0f);  // weak odd harmonics: under 2 dB, no correction
    EXPECT_EQ(b->candidates.count, 0);
}

TEST_F(PitchAnalyserTest, HighToneIsHalvedBecauseDivisorOneScoresNothing) {
    // Above 2000 Hz divisor 1 has no harmonic below 4000 Hz to score, so any
    // divisor with a positive score beats it.
    auto a = make(50.0f, 3000.0f);
    const float f0 = run_tone(*a, 2500.0);
    EXPECT_EQ(a->divisor_scores.len, 17);
    EXPECT_EQ(a->divisor_scores.data[1], 0.0f);
    EXPECT_GT(a->divisor_scores.data[2], 0.0f);
    EXPECT_EQ(f0, 1250.0f);
}

// A 250 Hz series with its third harmonic strongest gives the candidates
// 375 Hz (divisor 2) and 250 Hz (divisor 3); which one is output depends on
// the median of the recent estimates.
TEST_F(PitchAnalyserTest, HistoryMedianPicksTheNearestCandidate) {
    struct Case {
        const char* name;
        std::vector<double> before;  // tones analysed first
        float expected;
    } cases[] = {
        {"first success: median is c", {}, 250.0f},
        {"two values: the larger, equidistant candidates -> smaller divisor", {312.5}, 375.0f},
        {"three values: the middle one", {312.5, 312.5}, 375.0f},
        {"middle value near 250", {312.5, 257.8125, 257.8125}, 250.0f},
        {"oldest dropped", {257.8125, 312.5, 312.5}, 375.0f},
        {"failure forgets the history", {312.5, 312.5, 0.0}, 250.0f},
    };
    for (const Case& c : cases) {
        auto a = make();
        for (double f : c.before) {
            clear(f == 0.0 ? 0.0f : kFloor);
            if (f > 0.0) tone(f, 1.0);
            run(*a);
        }
        clear();
        series(250.0, 15, 3, 0.5);
        EXPECT_EQ(run(*a), c.expected) << c.name;
        ASSERT_EQ(a->candidates.count, 2) << c.name;
        EXPECT_EQ(a->candidates.at(0), 375.0f);
        EXPECT_EQ(a->candidates.at(1), 250.0f);
        ASSERT_GE(a->history.count, 1);
        EXPECT_EQ(a->history.at(a->history.count - 1), 250.0f);  // c, not the output
    }
}

TEST_F(PitchAnalyserTest, HistoryKeepsTheLatestThreeOldestFirst) {
    auto a = make();
    const double tones[] = {312.5, 250.0, 375.0, 437.5};
    for (double f : tones) run_tone(*a, f);
    ASSERT_EQ(a->history.count, 3);
    EXPECT_EQ(a->history.at(0), 250.0f);
    EXPECT_EQ(a->history.at(1), 375.0f);
    EXPECT_EQ(a->history.at(2), 437.5f);
}

TEST_F(PitchAnalyserTest, InterpolatedFrequencyBelowF0MinIsClamped) {
    // 257 Hz lies below bin 33 (257.8125 Hz), the strongest bin, which is in range.
    auto a = make(257.5f, 400.0f);
    EXPECT_EQ(run_tone(*a, 257.0), 257.5f);
    EXPECT_NEAR(a->peak_freqs.data[0], 257.0f, 0.05f);
}

TEST_F(PitchAnalyserTest, NullVoicingIsNeverWritten) {
    auto a = make();
    tone(312.5, 1.0);
    for (int k = 0; k < kBins; ++k) spectrum.data[k] = {mags[k], 0.0f};
    float f0 = -1.0f;
    a->analyse_frame(spectrum, *table_, &f0, nullptr, static_cast<float>(kM) / kFs);
    EXPECT_EQ(f0, 312.5f);
    for (int k = 0; k < kBins; ++k) spectrum.data[k] = {0.0f, 0.0f};
    a->analyse_frame(spectrum, *table_, &f0, nullptr, static_cast<float>(kM) / kFs);
    EXPECT_EQ(f0, 0.0f);
}

TEST_F(PitchAnalyserTest, RefusesInputsItCannotRead) {
    auto a = make();
    float f0 = -1.0f;
    ComplexBuffer short_spectrum;
    short_spectrum.reset(kBins - 1);
    short_spectrum.len = kBins - 1;
    EXPECT_THROW(a->analyse_frame(short_spectrum, *table_, &f0, nullptr, 8.192f), std::invalid_argument);
    FloatBuffer empty;
    EXPECT_THROW(a->analyse_frame(spectrum, empty, &f0, nullptr, 8.192f), std::invalid_argument);
    EXPECT_THROW(a->analyse_frame(spectrum, *table_, &f0, nullptr, std::nanf("")), std::invalid_argument);
    EXPECT_EQ(f0, -1.0f);
}

}  // namespace
