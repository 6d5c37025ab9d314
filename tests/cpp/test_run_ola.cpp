/*
 * Checks that run_ola, an overlap-add pass, gives back its input sample for sample at every length
 * from 0 to 700 and under several window and hop settings. It also checks that the pass refuses
 * window lengths, hops and sampling rates it cannot use, with a std::invalid_argument naming the
 * setting. Option parse errors must reach the caller untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "speech/run_ola.h"

namespace {

// Fills the ring with n deterministic noise samples: a linear congruential step from seed 12345,
// whose top 24 bits are scaled by 2^-24 into [-0.5, 0.5).
void fill_noise(FloatRing& r, int n) {
    r.reset(n);
    uint32_t s = 12345;
    for (int i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        r.push(static_cast<float>(s >> 8) / 16777216.0f - 0.5f);
    }
}

// Returns the message of a std::invalid_argument, or an empty string when the call succeeds; other
// exceptions pass on to the test.
std::string invalid_argument_text(const FloatRing& in, const OptionMap& o, float fs) {
    FloatRing out;
    try {
        run_ola(in, out, o, fs);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(RunOla, ReproducesInputOfEveryLength) {
    for (const OptionMap& o : {OptionMap{}, OptionMap{{"first_frame_at_t0", "false"}},
                               OptionMap{{"winlen", "160"}, {"timestep", "160"}},
                               OptionMap{{"winlen", "2"}, {"timestep", "1"}}}) {
        for (int n = 0; n <= 700; ++n) {
            FloatRing in, out;
            fill_noise(in, n);
            run_ola(in, out, o, 16000.0f);
            ASSERT_EQ(out.count, n);
            for (int t = 0; t < n; ++t)
                ASSERT_NEAR(out.data[t], in.at(t), 4e-7f) << "n " << n << " t " << t;
        }
    }
}

TEST(RunOla, OneSampleComesBack) {
    FloatRing in, out;
    in.reset(1);
    in.push(0.25f);
    run_ola(in, out, {}, 16000.0f);
    ASSERT_EQ(out.count, 1);
    EXPECT_FLOAT_EQ(out.data[0], 0.25f);
}

TEST(RunOla, RefusesBadLengthsAndRates) {
    FloatRing in;
    fill_noise(in, 10);
    struct Case { OptionMap options; float fs; const char* names; };
    for (const Case& c : {Case{{{"winlen", "1"}}, 16000.0f, "winlen"},
                          Case{{{"timestep", "0"}, {"winlen", "20"}}, 16000.0f, "timestep"},
                          Case{{{"winlen", "40"}}, 16000.0f, "winlen"},  // default hop 80 > 40
                          Case{{}, 100.0f, "winlen"},                     // default window of 1 sample
                          Case{{}, -16000.0f, "fs"}, Case{{}, NAN, "fs"}, Case{{}, INFINITY, "fs"}}) {
        const std::string text = invalid_argument_text(in, c.options, c.fs);
        EXPECT_NE(text.find(c.names), std::string::npos) << "'" << text << "'";
    }
}

TEST(RunOla, ParseErrorsPassUnchanged) {
    FloatRing in, out;
    fill_noise(in, 10);
    try {
        run_ola(in, out, {{"winlen", "abc"}}, 16000.0f);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
}
