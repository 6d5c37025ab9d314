// The transform's bound on input samples: magnitudes up to 2^32 are taken and
// give finite output; larger ones, infinities included, are refused by name,
// index and value before any work; NaN samples are not checked.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostile_signals.h"
#include "speech/level/input_level.h"
#include "speech/transform/run_transform.h"

namespace {

constexpr float kBound = 4294967296.0f;  // 2^32
const float kJustAbove = std::nextafter(kBound, INFINITY);
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(InputLevel, FirstSampleBeyondTheBound) {
    struct Case { float value; bool beyond; };
    const Case values[] = {
        {kBound, false},  {-kBound, false}, {kJustAbove, true}, {-kJustAbove, true}, {1e30f, true},
        {3.4028235e38f, true}, {kInf, true}, {-kInf, true}, {kNaN, false}, {-kNaN, false},
        {0.0f, false},    {-0.0f, false},   {1e-45f, false},    {32768.0f, false},
    };
    // At the start, inside and at the end of arrays long enough for the
    // vectorised scan, and in a lone sample.
    for (const Case& c : values) {
        for (const int n : {1, 17, 1000}) {
            for (const int at : {0, n / 2, n - 1}) {
                std::vector<float> x(static_cast<size_t>(n), 0.5f);
                x[static_cast<size_t>(at)] = c.value;
                EXPECT_EQ(first_sample_beyond(x.data(), n, kBound), c.beyond ? at : -1)
                    << c.value << " at " << at << " of " << n;
            }
        }
    }
    // The first of several is reported; an empty array has none.
    std::vector<float> x(64, 1.0f);
    x[40] = kInf;
    x[9] = -1e20f;
    x[3] = kNaN;
    EXPECT_EQ(first_sample_beyond(x.data(), 64, kBound), 9);
    EXPECT_EQ(first_sample_beyond(x.data(), 0, kBound), -1);
}

TEST(InputLevel, TheTransformRefusesASampleBeyond2To32ByIndexAndValue) {
    const std::string tail = ", beyond 2^32 (4294967296), the largest magnitude that the transform's "
                             "single-precision work holds; scale the input down.";
    struct Case { std::vector<float> samples; int read_from; const char* text; };
    const Case cases[] = {
        {{0.0f, 2e35f, -2e35f}, 0, "samples: sample 1 is 2e+35"},
        {{kJustAbove, 0.0f}, 0, "samples: sample 0 is 4.294968e+09"},
        {{0.5f, -3.4028235e38f}, 0, "samples: sample 1 is -3.4028235e+38"},
        {{0.5f, kNaN, -kInf}, 0, "samples: sample 2 is -inf"},
        // A ring whose samples wrap (stored from position 3 of 4): indices
        // count from its read position.
        {{0.5f, 0.5f, 1e33f, 0.5f}, 3, "samples: sample 2 is 1e+33"},
        {{0.5f, 1e33f, 0.5f, 0.5f}, 3, "samples: sample 1 is 1e+33"},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.samples.size());
        FloatRing in;
        in.reset(n);
        in.write_zeros(c.read_from);
        for (int k = 0; k < c.read_from; ++k) in.pop();
        for (float v : c.samples) in.push(v);
        ASSERT_EQ(in.read_pos, c.read_from);
        FloatRing out;
        float score = 7.0f;
        try {
            run_transform(in, out, &score, {}, {{"psf", "1.25"}, {"psf_max", "16"}}, 16000.0f);
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.text + tail);
        }
        EXPECT_EQ(score, 7.0f);
    }
}

TEST(InputLevel, SamplesAtTheBoundGiveFiniteOutputWithEveryCorrection) {
    // Hostile signals scaled to peak at 2^32, under the corrections that lift
    // segments the most: every output sample stays finite, within the output
    // ceiling of the input's peak.
    const float fs = 16000.0f;
    const std::vector<std::vector<float>> signals = {hostile::sweep(fs), hostile::clicks(fs),
                                                     hostile::square(fs, 82.41, 1.0)};
    const OptionMap settings[] = {{}, {{"psf", "1.25"}, {"psf_max", "16"}}, {{"psf", "0.5"}}, {{"esf", "2"}},
                                  {{"set_f0", "60"}}, {{"psf", "16"}, {"psf_max", "16"}}};
    for (const std::vector<float>& s : signals) {
        float peak = 0.0f;
        for (float v : s) peak = std::max(peak, std::fabs(v));
        FloatRing in;
        in.reset(static_cast<int32_t>(s.size()));
        for (float v : s) in.push(v * (kBound / peak));
        for (const OptionMap& o : settings) {
            FloatRing out;
            float score = 0.0f;
            run_transform(in, out, &score, {}, o, fs);
            float out_peak = 0.0f;
            for (int32_t i = 0; i < out.count; ++i) {
                ASSERT_TRUE(std::isfinite(out.data[i])) << "sample " << i;
                out_peak = std::max(out_peak, std::fabs(out.data[i]));
            }
            EXPECT_LE(out_peak, 3.8f * kBound);
        }
    }
}
