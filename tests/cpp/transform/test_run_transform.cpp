/*
 * Tests run_transform end to end on a synthetic voiced signal at 16 kHz. It covers output length
 * under constant and curved stretches, and a score written only on success. It checks the order
 * and wording of refusals for malformed or out-of-range options, curves and sampling rates, and
 * acceptance of edge values. It also checks bounded, finite output, release of objects on failure,
 * identical repeat calls and the start-of-output skip. Refusals arrive as std::invalid_argument or
 * std::out_of_range, and their messages are checked by prefix against the setting's name or full
 * text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "speech/transform/run_transform.h"

namespace {

constexpr float kFs = 16000.0f;

// A voiced-like test signal: a 150 Hz harmonic series with a slow envelope.
void fill_voiced(FloatRing& r, int n, float amplitude) {
    r.reset(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / static_cast<double>(kFs);
        double v = 0.0;
        for (int k = 1; k <= 8; ++k) v += std::sin(2.0 * M_PI * 150.0 * k * t) / k;
        r.push(static_cast<float>(amplitude * v * (0.6 + 0.4 * std::sin(2.0 * M_PI * 2.0 * t))));
    }
}

using CurveList = std::vector<std::pair<std::string, std::vector<float>>>;

// Curve buffers that live as long as the map pointing at them.
struct Curves {
    // Owns the buffers so that the raw pointers in map outlive every call that reads them.
    std::vector<std::unique_ptr<FloatBuffer>> owned;
    CurveMap map;

    // The default empty list gives an empty map, meaning no curves.
    explicit Curves(const CurveList& list = {}) {
        for (const auto& [key, values] : list) {
            auto b = std::make_unique<FloatBuffer>();
            b->reset(static_cast<int32_t>(values.size()));
            b->append(values.data(), static_cast<int32_t>(values.size()));
            map[key] = b.get();
            owned.push_back(std::move(b));
        }
    }
};

// what() of the std::invalid_argument the call raises, "(no error)" otherwise.
std::string refusal(const FloatRing& in, const OptionMap& options, const CurveMap& curves, float fs = kFs) {
    FloatRing out;
    // Preset to 12 so that any write to the score during a failed call shows up in the check
    // below.
    float score = 12.0f;
    try {
        run_transform(in, out, &score, curves, options, fs);
    } catch (const std::invalid_argument& e) {
        // This check sits inside the catch, so it applies only to refused calls.
        EXPECT_EQ(score, 12.0f) << "score written on failure";
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(RunTransform, EmptyInputGivesEmptyOutputAndNoScore) {
    FloatRing in, out;
    float score = 5.0f;
    run_transform(in, out, &score, {}, {}, kFs);
    EXPECT_EQ(out.count, 0);
    // With no samples the score becomes -1 rather than staying at 5.
    EXPECT_EQ(score, -1.0f);
}

TEST(RunTransform, LengthFollowsTheStretchSettings) {
    struct Case { OptionMap options; bool curve; int32_t length; };
    // The lengths follow the stretch: tsf 1 doubles 16000 to 32000, and tsf -0.5 gives 16000 / 1.5
    // truncated to 10666. Rate 2, whether by tsf -1 or by the one-point curve, halves the length
    // to 8000; a given ts_bdi does not change it.
    const Case cases[] = {
        {{}, false, 16000},
        {{{"tsf", "1"}}, false, 32000},
        {{{"tsf", "-0.5"}}, false, 10666},
        {{{"tsf", "-1"}, {"ts_bdi", "0.1"}}, false, 8000},
        {{}, true, 8000},  // tsfs [0.5] / [-1]
    };
    FloatRing in;
    fill_voiced(in, 16000, 0.1f);
    for (const Case& c : cases) {
        // The single point [0.5] / [-1] holds rate 2 before and after it, the same as tsf -1.
        const Curves curves(c.curve ? CurveList{{"tsfs_ts", {0.5f}}, {"tsfs_vs", {-1.0f}}} : CurveList{});
        FloatRing out;
        run_transform(in, out, nullptr, curves.map, c.options, kFs);
        EXPECT_EQ(out.count, c.length);
        // The output ring starts with nothing yet read.
        EXPECT_EQ(out.read_pos, 0);
        EXPECT_EQ(in.count, 16000);  // the input is read in place
    }
}

TEST(RunTransform, FirstMalformedOptionInTableOrderIsReported) {
    FloatRing in;
    fill_voiced(in, 1600, 0.1f);
    FloatRing out;
    try {
        // Both values are unparsable; the text "stoi" shows that the whole-number winlen_inner
        // failed before the real f0_min was read.
        run_transform(in, out, nullptr, {}, {{"winlen_inner", "x"}, {"f0_min", "y"}}, kFs);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
    // Parse errors of later rows come before the refusal of a value.
    EXPECT_THROW(run_transform(in, out, nullptr, {}, {{"psf", "0"}, {"verbose", "9999999999"}}, kFs),
                 std::out_of_range);
    // "clipper_knee": only "None" means off; the lower-case word is no number.
    EXPECT_THROW(run_transform(in, out, nullptr, {}, {{"clipper_knee", "none"}}, kFs), std::invalid_argument);
}

TEST(RunTransform, RefusesValuesItCannotWorkWith) {
    FloatRing in;
    fill_voiced(in, 1600, 0.1f);
    struct Case { const char* name; OptionMap options; CurveList curves; float fs; const char* names; };
    // Each row's expected text is matched as a prefix, so short rows check only the setting's name
    // and long rows the whole sentence. Note the contrasts with accepted values below. esf 1e-50
    // rounds to 0 and is refused, while 1e-45 reads as a denormal and runs. f0_min equal to f0_max
    // is refused, while 299.9 against 300 is accepted. The clipper knee is refused at 0.9921875,
    // the ceiling the soft clipper's output stays under.
    const Case cases[] = {
        {"fs 0", {}, {}, 0.0f, "fs"},
        {"fs negative", {}, {}, -16000.0f, "fs"},
        {"fs nan", {}, {}, NAN, "fs"},
        {"fs inf", {}, {}, INFINITY, "fs"},
        {"psf 0", {{"psf", "0"}}, {}, kFs, "psf"},
        {"psf negative", {{"psf", "-1.5"}}, {}, kFs, "psf"},
        {"tsf inf", {{"tsf", "inf"}}, {}, kFs, "tsf"},
        {"knee at ceiling", {{"clipper_knee", "0.9921875"}}, {}, kFs, "clipper_knee"},
        {"knee above", {{"clipper_knee", "2"}}, {}, kFs, "clipper_knee"},
        {"esf nan", {{"esf", "nan"}}, {}, kFs, "esf"},
        {"esf inf", {{"esf", "-inf"}}, {}, kFs, "esf: the envelope scale factor must be a finite number."},
        {"esf 0", {{"esf", "0"}}, {}, kFs, "esf: the envelope scale factor must be above 0."},
        {"esf negative", {{"esf", "-0.5"}}, {}, kFs, "esf: the envelope scale factor must be above 0."},
        {"f0 range reversed", {{"f0_min", "400"}, {"f0_max", "300"}}, {}, kFs,
         "f0_min: the lowest F0 must be below the highest (f0_max)."},
        {"f0 range empty", {{"f0_min", "300"}, {"f0_max", "300"}}, {}, kFs,
         "f0_min: the lowest F0 must be below the highest (f0_max)."},
        {"f0_max alone", {{"f0_max", "27"}}, {}, kFs,
         "f0_max: the highest F0 must be above the lowest (f0_min, 27.5 Hz by default)."},
        {"f0_min alone", {{"f0_min", "4000"}}, {}, kFs,
         "f0_min: the lowest F0 must be below the highest (f0_max, 3520 Hz by default)."},
        {"esf underflowing to 0", {{"esf", "1e-50"}}, {}, kFs, "esf: the envelope scale factor must be above 0."},
        {"ts_ffb above 2^22", {{"ts_ffb", "4194305"}}, {}, kFs,
         "ts_ffb: the refill must be a finite number of at most 2^22 (4194304) frames per hop."},
        {"phase_rand_std above 1e36", {{"phase_rand_std", "3e38"}}, {}, kFs,
         "phase_rand_std: the standard deviation must be a finite number of at most 1e36 half-turns."},
        {"winlen_inner with the default hop", {{"winlen_inner", "16384"}}, {}, 1000.0f,
         "winlen_inner: the inner segment is too long for the default hop (5 ms): frame^2 / hop must not exceed "
         "2^26 samples; lower winlen_inner, psf_max or psfs, or give timestep."},
        {"winlen_inner with a given hop", {{"winlen_inner", "16384"}, {"timestep", "5"}}, {}, 1000.0f,
         "timestep: the hop is too short for the frame (frame^2 / hop must not exceed 2^26 samples); raise "
         "timestep or lower psf_max, psfs or winlen_inner."},
        {"set_f0 nan", {{"set_f0", "nan"}}, {}, kFs, "set_f0"},
        {"set_f0 inf", {{"set_f0", "inf"}}, {}, kFs, "set_f0"},
        {"es_it_max 0", {{"es_it_max", "0"}}, {}, kFs, "es_it_max"},
        {"ts_bdt nan", {{"ts_bdt", "nan"}}, {}, kFs, "ts_bdt"},
        {"tsfs without times", {}, CurveList{{"tsfs_ts", {}}, {"tsfs_vs", {}}}, kFs, "tsfs"},
        {"tsfs lengths", {}, CurveList{{"tsfs_ts", {0.0f, 1.0f}}, {"tsfs_vs", {0.0f}}}, kFs, "tsfs"},
        {"psfs lengths", {}, CurveList{{"psfs_ts", {0.0f}}, {"psfs_vs", {1.0f, 1.2f}}}, kFs, "psfs"},
        {"psfs values only", {}, CurveList{{"psfs_ts", {}}, {"psfs_vs", {1.0f}}}, kFs, "psfs"},
        {"psfs zero", {}, CurveList{{"psfs_ts", {0.0f, 1.0f}}, {"psfs_vs", {1.0f, 0.0f}}}, kFs, "psfs"},
        {"set_f0s lengths", {}, CurveList{{"set_f0s_ts", {0.0f, 0.1f}}, {"set_f0s_vs", {100.0f}}}, kFs,
         "set_f0s"},
        {"set_f0s inf", {}, CurveList{{"set_f0s_ts", {0.0f}}, {"set_f0s_vs", {INFINITY}}}, kFs, "set_f0s"},
        // Queue sizes derived from a stretch name it (0.1 s of input).
        {"tsf past the queue's hops", {{"tsf", "1e6"}}, {}, kFs,
         "tsf: the time stretch needs a frame queue of more than 2^22 hops"},
        {"tsf past the queue's samples", {{"tsf", "1e5"}}, {}, kFs,
         "tsf: the time stretch needs a frame queue of more than 2^31 samples"},
        {"tsfs past the queue's samples", {}, CurveList{{"tsfs_ts", {0.0f}}, {"tsfs_vs", {1e5f}}}, kFs,
         "tsfs: the time stretch needs a frame queue of more than 2^31 samples"},
        {"tsfs leaving no output", {}, CurveList{{"tsfs_ts", {-2.0f, 0.0f}}, {"tsfs_vs", {3.0f, 0.0f}}}, kFs,
         "tsfs: the curve leaves no output"},
        {"tsf leaving no output", {{"tsf", "-1e6"}}, {}, kFs,
         "tsf: the speed-up leaves no output: it shortens the input to less than one sample."},
        // A backlog the caller gave sets the sizes that follow from it (the
        // default room of a slow-down, the output room): it is named.
        {"ts_bdi past the queue's hops", {{"tsf", "1"}, {"ts_bdi", "20971.52"}}, {}, kFs,
         "ts_bdi: the backlog is too long: with it the time stretch needs a frame queue of more than 2^22 hops "
         "(20971.52 s at the default 5 ms hop); lower ts_bdi."},
        {"ts_bdi past the queue's samples", {{"tsf", "1"}, {"ts_bdi", "9000"}}, {}, kFs,
         "ts_bdi: the backlog is too long: with it the time stretch needs a frame queue of more than 2^31 samples "
         "(8 GiB); lower ts_bdi."},
        {"ts_bdi past the queue's samples, speed-up", {{"tsf", "-1"}, {"ts_bdi", "9000"}}, {}, kFs,
         "ts_bdi: the backlog is too long: the frame queue would exceed 2^31 samples (8 GiB)."},
        {"psfs against tsfs", {},
         CurveList{{"tsfs_ts", {0.0f, 1.0f}}, {"tsfs_vs", {0.0f, 0.0f}}, {"psfs_ts", {0.0f}}, {"psfs_vs", {1.0f}}},
         kFs, "psfs"},
    };
    for (const Case& c : cases) {
        // A fresh Curves for each row keeps that row's buffers alive through its own call.
        const Curves curves(c.curves);
        const std::string text = refusal(in, c.options, curves.map, c.fs);
        EXPECT_EQ(text.rfind(c.names, 0), 0u) << c.name << ": " << text;
    }
}

TEST(RunTransform, EveryRealOptionRefusesValuesThatAreNotFinite) {
    FloatRing in;
    fill_voiced(in, 1600, 0.1f);
    // ts_bdi and ts_bdm are read only with a stretch.
    const OptionMap stretch{{"tsf", "0.5"}};
    // Each real option in turn gets nan, inf and -inf, and the message must start with the
    // option's name and a colon.
    for (const char* key : {"f0_min", "f0_max", "psf_max", "ts_bdi", "ts_bdm", "tsf", "esf", "psf",
                            "ps_lowpass_slope", "set_f0", "ts_bdt", "ts_ffb", "clipper_knee",
                            "phase_rand_transition_low", "phase_rand_transition_high", "phase_rand_std"}) {
        for (const char* value : {"nan", "inf", "-inf"}) {
            // The "ts_bd" prefix also matches ts_bdt, so it too is checked with the stretch set.
            OptionMap options = std::string(key).rfind("ts_bd", 0) == 0 ? stretch : OptionMap{};
            options[key] = value;
            const std::string text = refusal(in, options, {});
            EXPECT_EQ(text.rfind(std::string(key) + ": ", 0), 0u) << key << "=" << value << ": " << text;
        }
    }
}

TEST(RunTransform, ValuesBelowTheSmallestNormalFloatAreReadAsTheyRound) {
    // 1e-45 and 1e-40 read as denormals above 0, and act like any small value.
    FloatRing in;
    fill_voiced(in, 1600, 0.1f);
    for (const char* key : {"esf", "psf", "f0_min", "psf_max", "clipper_knee", "phase_rand_std"}) {
        for (const char* value : {"1e-45", "1e-40"}) {
            FloatRing out;
            // Each tiny value must leave the length at 1600 and every sample finite.
            run_transform(in, out, nullptr, {}, {{key, value}, {"psf", "2"}}, kFs);
            ASSERT_EQ(out.count, 1600) << key;
            for (int32_t i = 0; i < out.count; ++i) ASSERT_TRUE(std::isfinite(out.at(i))) << key << "=" << value;
        }
    }
}

TEST(RunTransform, RefillAndPhaseSpreadAtTheirBoundsRun) {
    FloatRing in;
    fill_voiced(in, 1600, 0.1f);
    // ts_ffb at 2^22 (4194304) and phase_rand_std at 1e36 are the largest values their refusal
    // messages allow; both must still run and give finite output.
    for (const OptionMap& o : {OptionMap{{"ts_bdt", "0.05"}, {"ts_ffb", "4194304"}},
                               OptionMap{{"psf", "2"}, {"phase_rand_std", "1e36"}}}) {
        FloatRing out;
        run_transform(in, out, nullptr, {}, o, kFs);
        ASSERT_EQ(out.count, 1600);
        for (int32_t i = 0; i < out.count; ++i) ASSERT_TRUE(std::isfinite(out.at(i)));
    }
}

TEST(RunTransform, CurveFarPastTheInputsEndIsRefusedBeforeTheOutputIsReserved) {
    // 64 samples and one tsfs point at 1e5 s: 1.6e9 samples of output and as
    // many of padding, beyond 2^31 samples with the frame queue.
    FloatRing in, out;
    fill_voiced(in, 64, 0.1f);
    const Curves curves(CurveList{{"tsfs_ts", {1e5f}}, {"tsfs_vs", {0.0f}}});
    try {
        run_transform(in, out, nullptr, curves.map, {}, kFs);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "tsfs: the curve reaches past the input's end and needs more than 2^31 samples (8 GiB) for its "
                  "output, padding and frame queue; end the curve nearer the input's end: splitting the input does "
                  "not shorten the curve.");
    }
    // A capacity of 0 after the refusal shows that the output was never reserved.
    EXPECT_EQ(out.capacity, 0);
}

TEST(RunTransform, AcceptedEdgeValues) {
    FloatRing in;
    fill_voiced(in, 1600, 0.1f);
    // "None" and 0 leave the clipper off; a negative target F0 is "off".
    for (const OptionMap& o : {OptionMap{{"clipper_knee", "None"}}, OptionMap{{"clipper_knee", "0"}},
                               OptionMap{{"set_f0", "-1"}}, OptionMap{{"psf_max", "1.5"}, {"psf", "100"}},
                               OptionMap{{"esf", "1e-3"}}, OptionMap{{"f0_min", "299.9"}, {"f0_max", "300"}}}) {
        // Also accepted: psf above psf_max, a very small esf, and an F0 range only 0.1 Hz wide.
        EXPECT_EQ(refusal(in, o, {}), "(no error)");
    }
    // A psfs entry without times stores nothing.
    const Curves empty_psfs({{"psfs_ts", {}}, {"psfs_vs", {}}});
    EXPECT_EQ(refusal(in, {}, empty_psfs.map), "(no error)");
}

TEST(RunTransform, SoftClipperBoundsTheOutput) {
    FloatRing in, out;
    fill_voiced(in, 8000, 2.0f);
    // Input at amplitude 2 drives the clipper hard. Its peak must stay at or under 0.9921875 yet
    // exceed 0.9, so the clipper neither overshoots nor squashes the signal far below its ceiling.
    run_transform(in, out, nullptr, {}, {{"clipper_knee", "0.5"}}, kFs);
    ASSERT_EQ(out.count, 8000);
    float peak = 0.0f;
    for (int i = 0; i < out.count; ++i) peak = std::fmax(peak, std::fabs(out.at(i)));
    EXPECT_LE(peak, 0.9921875f);
    EXPECT_GT(peak, 0.9f);
}

TEST(RunTransform, FailureAfterTheObjectExistsReleasesIt) {
    // A hop of 0 is refused by the set-up or by the F0 pre-pass; either way
    // the objects are deleted (checked by the leak sanitizer).
    FloatRing in, out;
    fill_voiced(in, 1600, 0.1f);
    EXPECT_THROW(run_transform(in, out, nullptr, {}, {{"timestep", "0"}, {"es_order_cst_f0", "1"}}, kFs),
                 std::invalid_argument);
}

TEST(RunTransform, SameCallTwiceIsIdentical) {
    FloatRing in, a, b;
    fill_voiced(in, 8000, 0.3f);
    const OptionMap o{{"phase_rand_std", "0.5"}, {"psf", "1.2"}};
    // A phase spread and psf are set, yet the two calls must agree bit for bit, so nothing carries
    // over from one call to the next.
    run_transform(in, a, nullptr, {}, o, kFs);
    run_transform(in, b, nullptr, {}, o, kFs);
    ASSERT_EQ(a.count, b.count);
    for (int i = 0; i < a.count; ++i) ASSERT_EQ(a.data[i], b.data[i]) << i;
}

TEST(RunTransform, PsfCurveAboveThePsfMaxOptionKeepsItsFrame) {
    // The frame is built for the curve's largest value even when psf_max is
    // lower, so the option changes nothing for a psf curve.
    FloatRing in;
    fill_voiced(in, 8000, 0.1f);
    const Curves curves({{"psfs_ts", {0.0f, 0.25f}}, {"psfs_vs", {2.5f, 1.8f}}});
    FloatRing plain, limited;
    run_transform(in, plain, nullptr, curves.map, {}, kFs);
    // A psf_max of 1 lies below the curve's 2.5 and 1.8, yet the two outputs must still match
    // exactly.
    run_transform(in, limited, nullptr, curves.map, {{"psf_max", "1"}}, kFs);
    ASSERT_EQ(limited.count, plain.count);
    for (int32_t i = 0; i < plain.count; ++i) ASSERT_EQ(limited.at(i), plain.at(i)) << i;
}

TEST(RunTransform, WithoutSkippingTheStartTheQueueLatencyLeadsTheOutput) {
    // tsf -0.5 on 1 s: ts_bdi = 1/3 s, so the queue first fills with
    // ceil(0.3333 x 16000 / 80) = 67 frames, 5360 samples. Without the skip
    // these come out as silence ahead of the same output, and as much is
    // cut at the end, since the length stays 10666.
    FloatRing in;
    fill_voiced(in, 16000, 0.1f);
    FloatRing skipped, kept;
    run_transform(in, skipped, nullptr, {}, {{"tsf", "-0.5"}}, kFs);
    run_transform(in, kept, nullptr, {}, {{"tsf", "-0.5"}, {"ts_skip_start", "false"}}, kFs);
    const int32_t latency = 5360;
    ASSERT_EQ(kept.count, 10666);
    ASSERT_EQ(skipped.count, 10666);
    // Silent until the first real frame's window reaches in.
    for (int32_t i = 0; i < latency - 400; ++i) ASSERT_EQ(kept.at(i), 0.0f) << i;
    // Shifted by the latency, the kept output matches the skipped one exactly; the last 5360
    // samples of the skipped output, cut from the kept one, go unchecked.
    for (int32_t i = 0; i + latency < kept.count; ++i) ASSERT_EQ(kept.at(i + latency), skipped.at(i)) << i;
}
