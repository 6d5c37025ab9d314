/*
 * Tests run_ola(in, out, options, fs), which takes string options such as winlen, timestep and
 * first_frame_at_t0. The output must reproduce the input within 4e-7 for every length from 0 to
 * 700 under several option sets and at the size bounds themselves. Bad sizes and rates must throw
 * std::invalid_argument with exact messages naming the offending option, and a parse error must
 * reach the caller unchanged. invalid_argument_text turns the thrown message into a string for
 * comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "speech/framing/run_ola.h"

namespace {

// A fixed-seed linear congruential generator, so every run sees the same input. s >> 8 keeps 24
// bits, and dividing by 2^24 then subtracting 0.5 gives values in [-0.5, 0.5).
void fill_noise(FloatRing& r, int n) {
    r.reset(n);
    uint32_t s = 12345;
    for (int i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        r.push(static_cast<float>(s >> 8) / 16777216.0f - 0.5f);
    }
}

// Returns an empty string when nothing is thrown. Exceptions of other types propagate.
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
    // The last set uses the smallest window, 2, with a hop of 1.
    for (const OptionMap& o : {OptionMap{}, OptionMap{{"first_frame_at_t0", "false"}},
                               OptionMap{{"winlen", "160"}, {"timestep", "160"}},
                               OptionMap{{"winlen", "2"}, {"timestep", "1"}}}) {
        // Includes 0 and every length near a multiple of each window and hop.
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
    // Only a substring is checked here: the message must name the option.
    for (const Case& c : {Case{{{"winlen", "1"}}, 16000.0f, "winlen"},
                          Case{{{"timestep", "0"}, {"winlen", "20"}}, 16000.0f, "timestep"},
                          Case{{{"winlen", "40"}}, 16000.0f, "winlen"},  // default hop 80 > 40
                          Case{{}, 100.0f, "fs"},                         // default window of 1 sample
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
        // Exact text: the exception from parsing "abc" must reach the caller as thrown, not be
        // rewrapped.
        EXPECT_STREQ(e.what(), "stoi");
    }
}

// Bounds: windows and hops up to 65536, and winlen^2 / timestep up to 2^30. 65536^2 / 3 exceeds it
// and 65536^2 / 4 equals it. 32769^2 exceeds it and 32768^2 equals it. The default 10 ms window
// needs 200 Hz to 6553600 Hz, which gives 2 to 65536 samples. At 600 Hz the default hop is 3,
// hence the last case.
TEST(RunOla, SizesBeyondTheBoundsAreRefusedWithTheirText) {
    FloatRing in;
    fill_noise(in, 10);
    const std::string window = "winlen: the window must be at most 65536 samples.";
    const std::string hop = "timestep: the hop must be at most 65536 samples.";
    const std::string rate =
        "fs: the default window (10 ms) needs a sample rate of at most 6553600 Hz; give winlen and timestep.";
    const std::string flush =
        "timestep: the hop is too short for the window (winlen^2 / timestep must not exceed 2^30 samples).";
    const std::string window_rate =
        "fs: the default window (10 ms) needs a sample rate of at most 6553600 Hz; give winlen.";
    const std::string hop_rate = "fs: the default hop (5 ms) needs a sample rate of at most 6553600 Hz; give timestep.";
    const std::string low_rate =
        "fs: the default window (10 ms) needs a sample rate of at least 200 Hz; give winlen and timestep.";
    const std::string window_low_rate =
        "fs: the default window (10 ms) needs a sample rate of at least 200 Hz; give winlen.";
    const std::string hop_low_rate = "fs: the default hop (5 ms) needs a sample rate of at least 200 Hz; give timestep.";
    const std::string short_window = "winlen: the window must be at least as long as the default hop (5 ms); give timestep.";
    const std::string flush_default_hop =
        "winlen: the window is too long for the default hop (winlen^2 / timestep must not exceed 2^30 samples); "
        "give timestep.";
    // text refers to the strings above, which outlive the loop.
    struct Case { OptionMap options; float fs; const std::string& text; };
    for (const Case& c : {Case{{{"winlen", "65537"}}, 16000.0f, window},
                          Case{{{"winlen", "2147483647"}, {"timestep", "80"}}, 16000.0f, window},
                          Case{{{"winlen", "65536"}, {"timestep", "65537"}}, 16000.0f, hop},
                          Case{{{"winlen", "400"}, {"timestep", "2147483647"}}, 16000.0f, hop},
                          Case{{}, 6553601.0f, rate},
                          Case{{}, 1.0e9f, rate},
                          Case{{{"winlen", "400"}}, 1.0e9f, hop_rate},  // only the hop comes from fs
                          Case{{{"timestep", "200"}}, 1.0e9f, window_rate},
                          Case{{}, 100.0f, low_rate},                   // 10 ms = 1 sample
                          Case{{{"timestep", "1"}}, 100.0f, window_low_rate},
                          Case{{{"winlen", "10"}}, 100.0f, hop_low_rate},  // 5 ms = 0 samples
                          Case{{{"winlen", "40"}}, 16000.0f, short_window},  // default hop of 80
                          Case{{{"winlen", "65536"}, {"timestep", "3"}}, 16000.0f, flush},
                          Case{{{"winlen", "32769"}, {"timestep", "1"}}, 16000.0f, flush},
                          Case{{{"winlen", "65536"}}, 600.0f, flush_default_hop}}) {  // default hop of 3
        EXPECT_EQ(invalid_argument_text(in, c.options, c.fs), c.text);
    }
}

// The cases sit exactly on the bounds that the previous test refuses one step beyond. A window of
// 65536 with a hop of 4 runs 16384 frames per output sample, and 32768 with a hop of 1 runs 32768,
// hence the 40 and 10 samples.
TEST(RunOla, TheBoundsThemselvesReproduceTheInput) {
    // The shortest hops for a window run winlen / hop frames per output sample:
    // short inputs without the pre-pad keep them cheap.
    struct Case { OptionMap options; float fs; int n; };
    const Case cases[] = {{{{"winlen", "65536"}, {"timestep", "65536"}}, 16000.0f, 3000},
                          {{{"winlen", "65536"}, {"timestep", "32768"}, {"first_frame_at_t0", "0"}}, 16000.0f, 3000},
                          {{{"winlen", "65536"}, {"timestep", "4"}, {"first_frame_at_t0", "0"}}, 16000.0f, 40},
                          {{{"winlen", "32768"}, {"timestep", "1"}, {"first_frame_at_t0", "0"}}, 16000.0f, 10},
                          {{}, 6553600.0f, 3000},  // default window of 65536 samples
                          {{}, 200.0f, 3000},      // default window of 2 samples, hop of 1
                          {{{"winlen", "400"}, {"timestep", "200"}}, 1.0e9f, 3000}};
    for (const Case& c : cases) {
        FloatRing in, out;
        fill_noise(in, c.n);
        run_ola(in, out, c.options, c.fs);
        ASSERT_EQ(out.count, c.n);
        for (int t = 0; t < c.n; ++t) ASSERT_NEAR(out.data[t], in.at(t), 4e-7f) << "t " << t;
    }
}
