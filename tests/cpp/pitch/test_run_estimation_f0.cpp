/*
 * Checks run_estimation_f0, which parses string options into F0Params, validates them and the
 * frame count, and estimates F0 over the input ring. It writes time, F0 and voicing interleaved
 * per frame into the output ring, sized to exactly 3 values a frame. The input ring's data and
 * positions stay unchanged, and on any error the output ring keeps its earlier state. Parse
 * failures surface first, in a fixed option order, and later checks throw std::invalid_argument
 * with a fixed text naming the option to blame. read_f0_params and check_f0_frame_count expose the
 * parsing and the count check on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "speech/pitch/run_estimation_f0.h"

namespace {

// Pushes harmonics 1 to 10 of 180 Hz, at amplitudes 1/h, into a ring of exactly n samples.
void fill_voiced(FloatRing& r, int n, float fs = 16000.0f) {
    r.reset(n);
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        for (int h = 1; h <= 10; ++h) v += std::sin(2.0 * 3.141592653589793 * h * 180.0 * i / fs) / h;
        r.push(static_cast<float>(v));
    }
}

}  // namespace

TEST(RunEstimationF0, OutputHoldsTimeF0VoicingPerFrame) {
    FloatRing in, out;
    fill_voiced(in, 16000);
    CurveMap curves;
    run_estimation_f0(in, out, curves, {}, 16000.0f);
    // 16000 samples with the 319-sample pre-pad give 1 + (319 + 16000 - 640) / 80 = 196 frames, or
    // 588 values. The ring is sized exactly and starts at position 0, so data[3 * j] is frame j's
    // time.
    ASSERT_EQ(out.capacity, 588);
    ASSERT_EQ(out.count, 588);
    EXPECT_EQ(out.read_pos, 0);
    for (int j = 0; j < 196; ++j) {
        EXPECT_EQ(out.data[3 * j], static_cast<float>(j * 80) / 16000.0f);
        EXPECT_GE(out.data[3 * j + 2], 0.0f);
        EXPECT_LE(out.data[3 * j + 2], 1.0f);
    }
    // Frame 100, in the middle of the signal, must come within 1% of 180 Hz.
    EXPECT_NEAR(out.data[3 * 100 + 1], 180.0f, 1.8f);
}

TEST(RunEstimationF0, InputRingAndCurvesAreLeftAlone) {
    FloatRing in, out, out2;
    fill_voiced(in, 5000);
    in.drop(7);  // a ring whose read position is not 0
    // This copies the whole storage, unread slots included, to show that nothing is written into
    // it.
    const std::vector<float> before(in.data, in.data + in.capacity);
    const int count = in.count, rp = in.read_pos, wp = in.write_pos;
    FloatBuffer times;
    times.reset(2);
    times.len = 2;
    times.data[0] = 0.0f;
    times.data[1] = 1.0f;
    // A map holding these two entries must give the same output as an empty map.
    CurveMap some{{"tsfs_ts", &times}, {"tsfs_vs", &times}};
    CurveMap none;
    run_estimation_f0(in, out, some, {}, 16000.0f);
    run_estimation_f0(in, out2, none, {}, 16000.0f);
    EXPECT_EQ(in.count, count);
    EXPECT_EQ(in.read_pos, rp);
    EXPECT_EQ(in.write_pos, wp);
    EXPECT_EQ(std::vector<float>(in.data, in.data + in.capacity), before);
    ASSERT_EQ(out.count, out2.count);
    // Dropping 7 samples leaves 4993 readable: 1 + (319 + 4993 - 640) / 80 = 59 frames, 3 values
    // each.
    ASSERT_EQ(out.count, 3 * (1 + (319 + 4993 - 640) / 80));
    for (int i = 0; i < out.count; ++i) ASSERT_EQ(out.data[i], out2.data[i]);
}

TEST(RunEstimationF0, ErrorsComeInOptionOrderAndLeaveOutUntouched) {
    struct Case {
        OptionMap options;
        float fs;
        std::string what;
    } cases[] = {
        {{{"winlen", "abc"}}, 16000.0f, "stoi"},
        {{{"f0_max", "x"}, {"timestep", "y"}}, 16000.0f, "stoi"},
        {{{"f0_max", "x"}, {"f0_min", "1"}}, 16000.0f, "stof"},
        {{{"f0_min", "x"}}, -5.0f, "stof"},  // parsing comes before the checks
        {{{"winlen", "8"}}, 16000.0f, "winlen"},
        {{{"timestep", "0"}}, 16000.0f, "timestep"},
        {{{"f0_min", "-1"}}, 16000.0f, "f0_min"},
        {{{"f0_max", "inf"}}, 16000.0f, "f0_max"},
        {{}, 0.0f, "fs"},
    };
    // Integer options are parsed with stoi before f0_max is parsed with stof, and all parsing
    // comes before every range check. std::invalid_argument and std::out_of_range both derive from
    // std::logic_error, so one catch takes parse and check errors alike.
    for (const Case& c : cases) {
        FloatRing in, out;
        fill_voiced(in, 1000);
        // A ring of capacity 3 holds one value; a failed call must neither resize nor fill it.
        out.reset(3);
        out.push(1.0f);
        try {
            CurveMap curves;
            run_estimation_f0(in, out, curves, c.options, c.fs);
            ADD_FAILURE() << c.what;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.what, 0), 0u) << e.what();
        }
        EXPECT_EQ(out.capacity, 3);
        EXPECT_EQ(out.count, 1);
    }
    FloatRing in, out;
    fill_voiced(in, 1000);
    CurveMap curves;
    // Numbers beyond the int or float range give std::out_of_range rather than a range-check
    // message.
    EXPECT_THROW(run_estimation_f0(in, out, curves, {{"winlen", "99999999999"}}, 16000.0f), std::out_of_range);
    EXPECT_THROW(run_estimation_f0(in, out, curves, {{"f0_min", "1e99"}}, 16000.0f), std::out_of_range);
}

TEST(RunEstimationF0, SizesBeyondTheBoundsAreRefusedWithTheirText) {
    const std::string window = "winlen: the window must be at most 65536 samples.";
    const std::string hop = "timestep: the hop must be at most 65536 samples.";
    const std::string rate =
        "fs: the default window (40 ms) needs a sample rate of at most 1638400 Hz; give winlen and timestep.";
    const std::string window_rate =
        "fs: the default window (40 ms) needs a sample rate of at most 1638400 Hz; give winlen.";
    const std::string hop_rate = "fs: the default hop (5 ms) needs a sample rate of at most 1638400 Hz; give timestep.";
    const std::string low_rate =
        "fs: the default window (40 ms) needs a sample rate of at least 225 Hz; give winlen and timestep.";
    const std::string window_low_rate =
        "fs: the default window (40 ms) needs a sample rate of at least 225 Hz; give winlen.";
    const std::string hop_low_rate = "fs: the default hop (5 ms) needs a sample rate of at least 200 Hz; give timestep.";
    const std::string work =
        "timestep: the hop is too short for the window (winlen^2 / timestep must not exceed 2^26 samples).";
    const std::string work_default_hop =
        "winlen: the window is too long for the default hop (winlen^2 / timestep must not exceed 2^26 samples); "
        "give timestep.";
    const std::string range = "f0_min: the lowest F0 must be below the highest (f0_max).";
    const std::string max_alone = "f0_max: the highest F0 must be above the lowest (f0_min, 27.5 Hz by default).";
    const std::string min_alone = "f0_min: the lowest F0 must be below the highest (f0_max, 3520 Hz by default).";
    struct Case { OptionMap options; float fs; const std::string& text; };
    // 65536 / 0.04 s = 1638400 Hz is the highest rate whose default window fits, and the same
    // limit covers the default hop: 3e6 Hz gives a hop of 15000, which is still refused. At 224
    // Hz, 40 ms truncates to 8 samples, below the 9 needed, and at 199 Hz, 5 ms truncates to 0.
    // 8192² / 1 is exactly 2^26, so 8193 with hop 1 and 65536 with hop 63 exceed it. At 800 Hz the
    // default hop is 4, giving 65536² / 4 = 2^30.
    for (const Case& c : {Case{{{"winlen", "65537"}}, 16000.0f, window},
                          Case{{{"winlen", "67108864"}}, 16000.0f, window},
                          Case{{{"timestep", "65537"}}, 16000.0f, hop},
                          Case{{{"winlen", "640"}, {"timestep", "2147483647"}}, 16000.0f, hop},
                          Case{{}, 1638401.0f, rate},
                          Case{{}, 1.0e9f, rate},
                          Case{{{"timestep", "80"}}, 1638401.0f, window_rate},
                          Case{{{"winlen", "640"}}, 1.0e9f, hop_rate},   // only the hop comes from fs
                          Case{{{"winlen", "1024"}}, 3.0e6f, hop_rate},
                          Case{{}, 224.0f, low_rate},                     // 40 ms = 8 samples
                          Case{{{"timestep", "1"}}, 224.0f, window_low_rate},
                          Case{{{"winlen", "9"}}, 199.0f, hop_low_rate},  // 5 ms = 0 samples
                          Case{{{"winlen", "8193"}, {"timestep", "1"}}, 16000.0f, work},
                          Case{{{"winlen", "65536"}, {"timestep", "63"}}, 16000.0f, work},
                          Case{{{"winlen", "65536"}, {"timestep", "1"}}, 1638400.0f, work},
                          Case{{{"winlen", "65536"}}, 800.0f, work_default_hop},  // default hop of 4
                          Case{{{"f0_min", "400"}, {"f0_max", "300"}}, 16000.0f, range},
                          Case{{{"f0_min", "300"}, {"f0_max", "300"}}, 16000.0f, range},
                          // One bound given: the text blames it and names the default of the other.
                          Case{{{"f0_max", "27"}}, 16000.0f, max_alone},
                          Case{{{"f0_max", "27.5"}}, 16000.0f, max_alone},
                          Case{{{"f0_min", "4000"}}, 16000.0f, min_alone}}) {
        // With both sizes given, the rate is never blamed: 65536 with hop 1 at 1638400 Hz fails
        // the work bound instead.
        FloatRing in, out;
        fill_voiced(in, 100);
        CurveMap curves;
        try {
            run_estimation_f0(in, out, curves, c.options, c.fs);
            ADD_FAILURE() << c.text;
        } catch (const std::invalid_argument& e) {
            // The whole message must match, not just its field prefix.
            EXPECT_EQ(e.what(), c.text);
        }
    }
}

TEST(RunEstimationF0, TheBoundsThemselvesAreAccepted) {
    struct Case { OptionMap options; float fs; int32_t n; int32_t frames; };
    // 70000 samples: 1 + (70000 - 65536) / 80 frames of the longest window; with
    // the longest hop, frames at 0 and 65536 of the pre-padded 70319 positions.
    // winlen^2 / timestep at 2^26: 8192^2 / 1 and 65536^2 / 64.
    for (const Case& c : {Case{{{"winlen", "65536"}, {"first_frame_at_t0", "0"}}, 16000.0f, 70000, 56},
                          Case{{{"winlen", "640"}, {"timestep", "65536"}}, 16000.0f, 70000, 2},
                          Case{{{"first_frame_at_t0", "0"}}, 1638400.0f, 70000, 1},  // default window of 65536
                          Case{{{"winlen", "8192"}, {"timestep", "1"}, {"first_frame_at_t0", "0"}}, 16000.0f, 8291,
                               100},
                          Case{{{"winlen", "65536"}, {"timestep", "64"}, {"first_frame_at_t0", "0"}}, 16000.0f, 66176,
                               11},
                          Case{{}, 225.0f, 400, 396},                         // default window of 9, hop of 1
                          Case{{{"winlen", "9"}}, 200.0f, 400, 396},          // default hop of 1
                          Case{{{"f0_min", "179.5"}, {"f0_max", "180.5"}}, 16000.0f, 4000, 46}}) {
        // With no pad, 1 + (8291 - 8192) / 1 = 100 and 1 + (66176 - 65536) / 64 = 11. At 1638400
        // Hz the default hop is 8192, so 1 + 4464 / 8192 = 1. At 225 Hz the window is 9, the hop 1
        // and the pre-pad 4, so 1 + (4 + 400 - 9) = 396. The 1 Hz range around 180 Hz gives the
        // usual 1 + (319 + 4000 - 640) / 80 = 46.
        FloatRing in, out;
        fill_voiced(in, c.n);
        CurveMap curves;
        run_estimation_f0(in, out, curves, c.options, c.fs);
        EXPECT_EQ(out.count, 3 * c.frames);
    }
}

TEST(RunEstimationF0, RangeBoundsThatAreNotFiniteAreRefusedByName) {
    for (const char* key : {"f0_min", "f0_max"}) {
        for (const char* text : {"nan", "inf", "-inf"}) {
            FloatRing in, out;
            fill_voiced(in, 1000);
            CurveMap curves;
            try {
                run_estimation_f0(in, out, curves, {{key, text}}, 16000.0f);
                ADD_FAILURE() << key << "=" << text << " accepted";
            } catch (const std::invalid_argument& e) {
                // Each non-finite bound is refused with a message starting with the option's name
                // and a colon.
                EXPECT_EQ(std::string(e.what()).rfind(std::string(key) + ": ", 0), 0u) << e.what();
            }
        }
    }
}

TEST(RunEstimationF0, TooManyFramesAreRefusedOnTheCountAlone) {
    // A result holds at most 715827882 frames of 3 values. A window of 9 with
    // a hop of 1 and the pre-pad of 4 gives n - 4 frames; at 300 Hz the
    // defaults are a window of 12 (pad 5) and a hop of 1, n - 6 frames.
    const std::string hop =
        "timestep: the hop is too short for the input: it gives more frames than the result can hold (at most "
        "715827882); raise timestep, or split the input.";
    const std::string default_hop =
        "fs: the default hop (5 ms) gives more frames than the result can hold (at most 715827882); give "
        "timestep, or split the input.";
    // read_f0_params only fills the sizes from the options and fs, so check_f0_frame_count can be
    // tried at lengths far too large to allocate.
    const F0Params given = read_f0_params({{"winlen", "9"}, {"timestep", "1"}}, 16000.0f);
    const F0Params defaulted = read_f0_params({}, 300.0f);
    // 3 × 715827882 = 2147483646, the largest multiple of 3 not above 2147483647. n = 715827886
    // gives n - 4 = 715827882 frames, the last length accepted.
    EXPECT_NO_THROW(check_f0_frame_count(715827886, given));
    // At 300 Hz the window is 12 samples, the pre-pad 5 and the hop 1, so n - 6 = 715827882
    // frames.
    EXPECT_NO_THROW(check_f0_frame_count(715827888, defaulted));
    struct Case { int64_t n; const F0Params& params; const std::string& text; };
    // One sample more in either setting is refused. The text blames timestep when it was given,
    // and fs when the hop came from its default.
    for (const Case& c : {Case{715827887, given, hop}, Case{716000000, given, hop}, Case{2147483647, given, hop},
                          Case{715827889, defaulted, default_hop}}) {
        try {
            check_f0_frame_count(c.n, c.params);
            ADD_FAILURE() << c.n << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.text);
        }
    }
    // A hop past the window: a frame each window length.
    const F0Params wide = read_f0_params({{"winlen", "9"}, {"timestep", "10"}, {"first_frame_at_t0", "0"}}, 16000.0f);
    // With no pad and a hop of 10, 1 + (2147483647 - 9) / 10 = 214748364 frames, within the limit.
    EXPECT_NO_THROW(check_f0_frame_count(2147483647, wide));
}
