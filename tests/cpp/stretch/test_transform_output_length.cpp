#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "speech/stretch/transform_output_length.h"

namespace {

// Curve buffers that live as long as the map pointing at them.
struct Curves {
    std::vector<std::unique_ptr<FloatBuffer>> owned;
    CurveMap map;

    void add(const std::string& key, std::initializer_list<float> values) {
        auto b = std::make_unique<FloatBuffer>();
        b->reset(static_cast<int32_t>(values.size()));
        for (float v : values) b->data[b->len++] = v;
        map[key] = b.get();
        owned.push_back(std::move(b));
    }
};

struct Case {
    const char* name;
    std::initializer_list<float> tsfs_ts;
    std::initializer_list<float> tsfs_vs;
    OptionMap options;
    int32_t n;
    int32_t length, padding, capacity;
    float ts_bdi, ts_bdm;
};

std::string invalid_argument_text(int32_t n, const OptionMap& options, const CurveMap& curves) {
    try {
        transform_output_length(n, 16000.0f, options, curves);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(TransformOutputLength, TableAt16kHz) {
    const Case cases[] = {
        {"no stretch", {}, {}, {}, 16000, 16000, 0, 16000, 0.0f, 1.0f},
        {"empty input", {}, {}, {}, 0, 0, 0, 0, 0.0f, 1.0f},
        {"empty input, speed-up to nothing", {}, {}, {{"tsf", "-1e6"}}, 0, 0, 0, 0, 0.0f, 1.0f},
        {"speed-up to one sample", {}, {}, {{"tsf", "-15999"}}, 16000, 1, 0, 16000, 0.9999375f, 1.0f},
        {"tsf 1", {}, {}, {{"tsf", "1"}}, 16000, 32000, 16000, 32000, 0.0f, 2.0f},
        {"tsf -0.5", {}, {}, {{"tsf", "-0.5"}}, 16000, 10666, 0, 16000, 0.33333334f, 1.0f},
        {"tsfs doubling", {0.0f, 1.0f}, {1.0f, 1.0f}, {}, 16000, 32000, 16000, 32000, 0.0f, 2.0f},
        {"tsfs one point", {0.5f}, {-1.0f}, {}, 16000, 8000, 0, 16000, 0.5f, 1.0f},
        {"tsfs past the end", {0.0f, 2.0f}, {0.0f, 0.0f}, {}, 16000, 32000, 16000, 32000, 0.0f, 1.0f},
        {"ts_bdi below B", {}, {}, {{"tsf", "-1"}, {"ts_bdi", "0.1"}}, 16000, 8000, 0, 16000, 0.1f, 1.0f},
        {"ts_bdi above B", {}, {}, {{"tsf", "-1"}, {"ts_bdi", "0.75"}}, 16000, 8000, 0, 20000, 0.75f, 1.0f},
        {"ts_bdm given", {}, {}, {{"tsf", "1"}, {"ts_bdm", "3.5"}}, 16000, 32000, 16000, 32000, 0.0f, 3.5f},
        {"unread without stretch", {}, {}, {{"ts_bdi", "x"}, {"ts_bdm", "y"}}, 16000, 16000, 0, 16000, 0.0f, 1.0f},
        // The constant stretch continues from the curve's length, truncating.
        // The frames follow both rates multiplied: 1/2 x 1.5 = 3/4 needs no
        // backlog, and the padding and the room are those of the output.
        {"tsfs then tsf", {0.0f, 1.0f}, {1.0f, 1.0f}, {{"tsf", "-0.5"}}, 16000, 21333, 5333, 21333, 0.0f, 1.3333125f},
        // Rate 2 by the curve and 2 by tsf: the backlog of rate 4, D - D/4.
        {"tsfs then tsf, both faster", {0.5f}, {-1.0f}, {{"tsf", "-1"}}, 16000, 4000, 0, 16000, 0.75f, 1.0f},
        // Rates that cancel cost what no stretch costs: no padding, no
        // backlog and the default room, though the curve alone would take
        // a thousand times the input.
        {"tsfs and tsf cancel", {0.0f}, {999.0f}, {{"tsf", "-999"}}, 16000, 16000, 0, 16000, 0.0f, 1.0f},
        // A lengthening curve beside a faster tsf: every combined rate is 2,
        // so the backlog is that of rate 2 and the room the default.
        {"tsfs slower, tsf faster", {0.0f}, {1.0f}, {{"tsf", "-3"}}, 16000, 8000, 0, 16000, 0.5f, 1.0f},
        // A shortening curve beside a slower tsf: every combined rate is 3/4,
        // a slow-down, so no backlog is kept from the curve.
        {"tsfs faster, tsf slower", {0.0f, 2.0f}, {-0.5f, -0.5f}, {{"tsf", "1"}}, 48000, 64000, 16000, 64000, 0.0f, 4.0f},
        {"tsf 0", {}, {}, {{"tsf", "0"}}, 16000, 16000, 0, 16000, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Curves curves;
        if (c.tsfs_ts.size() != 0) {
            curves.add("tsfs_ts", c.tsfs_ts);
            curves.add("tsfs_vs", c.tsfs_vs);
        }
        const OutputLength r = transform_output_length(c.n, 16000.0f, c.options, curves.map);
        EXPECT_EQ(r.length, c.length) << c.name;
        EXPECT_EQ(r.padding, c.padding) << c.name;
        EXPECT_EQ(r.capacity, c.capacity) << c.name;
        EXPECT_EQ(r.ts_bdi, c.ts_bdi) << c.name;
        EXPECT_EQ(r.ts_bdm, c.ts_bdm) << c.name;
    }
}

TEST(TransformOutputLength, CurvesThatLeaveOutputAndCurvesSizedBesideTsf) {
    // A curve that starts before time 0 but maps the input's end after it is
    // kept (2 s, times [-1, 1], values [3, 0]: 0.2 s, rounded up). An empty input gives an
    // empty output where its end maps to 0.
    Curves before;
    before.add("tsfs_ts", {-1.0f, 1.0f});
    before.add("tsfs_vs", {3.0f, 0.0f});
    EXPECT_EQ(transform_output_length(32000, 16000.0f, {}, before.map).length, 3201);
    Curves zero;
    zero.add("tsfs_ts", {0.0f});
    zero.add("tsfs_vs", {0.0f});
    EXPECT_EQ(transform_output_length(0, 16000.0f, {}, zero.map).length, 0);
    // A curve whose own length leaves the 32-bit range, beside a tsf that
    // cancels it: 200 s of input at rate 1/1000 and 1000.
    Curves slow;
    slow.add("tsfs_ts", {0.0f});
    slow.add("tsfs_vs", {999.0f});
    const OutputLength r = transform_output_length(3200000, 16000.0f, {{"tsf", "-999"}}, slow.map);
    EXPECT_EQ(r.length, 3200000);
    EXPECT_EQ(r.padding, 0);
    EXPECT_EQ(r.capacity, 3200000);
}

TEST(TransformOutputLength, OptionsAreReadInStepOrder) {
    Curves curves;
    curves.add("tsfs_ts", {0.0f});
    curves.add("tsfs_vs", {1.0f});
    // "ts_bdi" of the curve step is read before "tsf".
    EXPECT_THROW(transform_output_length(16000, 16000.0f, {{"ts_bdi", "1e99"}, {"tsf", "abc"}}, curves.map),
                 std::out_of_range);
    EXPECT_THROW(transform_output_length(16000, 16000.0f, {{"tsf", "abc"}}, {}), std::invalid_argument);
}

TEST(TransformOutputLength, RefusesWhatItCannotCompute) {
    const char* kNoOutput = "tsfs: the curve leaves no output: its map sends the input's end to or before output time 0.";
    const char* kNoSpeedUpOutput = "tsf: the speed-up leaves no output: it shortens the input to less than one sample.";
    struct Refusal { const char* name; OptionMap options; std::vector<std::pair<std::string, std::vector<float>>> curves; const char* names; };
    const Refusal refusals[] = {
        {"infinite tsf", {{"tsf", "inf"}}, {}, "tsf"},
        {"nan tsf", {{"tsf", "nan"}}, {}, "tsf"},
        {"huge tsf", {{"tsf", "1e30"}}, {}, "tsf"},
        {"huge ts_bdi", {{"tsf", "1"}, {"ts_bdi", "1e30"}}, {}, "ts_bdi"},
        {"no times", {}, {{"tsfs_ts", {}}, {"tsfs_vs", {}}}, "tsfs"},
        {"fewer values", {}, {{"tsfs_ts", {0.0f, 1.0f}}, {"tsfs_vs", {1.0f}}}, "tsfs"},
        {"values missing", {}, {{"tsfs_ts", {0.0f}}}, "tsfs"},
        {"huge stretch", {}, {{"tsfs_ts", {1.0f}}, {"tsfs_vs", {1e30f}}}, "tsfs"},
        {"nan time", {}, {{"tsfs_ts", {NAN}}, {"tsfs_vs", {1.0f}}}, "tsfs_ts: the times must be finite numbers."},
        {"infinite time", {}, {{"tsfs_ts", {0.0f, INFINITY}}, {"tsfs_vs", {1.0f, 1.0f}}},
         "tsfs_ts: the times must be finite numbers."},
        // Maps that send the input's end (1 s) before output time 0.
        {"no output, slow before 0", {}, {{"tsfs_ts", {-2.0f, 0.0f}}, {"tsfs_vs", {3.0f, 0.0f}}}, kNoOutput},
        {"no output, room given", {{"ts_bdm", "1"}}, {{"tsfs_ts", {-2.0f, 0.0f}}, {"tsfs_vs", {3.0f, 0.0f}}},
         kNoOutput},
        {"no output, fast at the end", {}, {{"tsfs_ts", {-2.0f, 0.0f}}, {"tsfs_vs", {0.0f, -3.0f}}}, kNoOutput},
        {"no output, tsf beside", {{"tsf", "1"}}, {{"tsfs_ts", {-2.0f, 0.0f}}, {"tsfs_vs", {3.0f, 0.0f}}}, kNoOutput},
        // The curve's own length is out of range, and so is the product.
        {"huge curve beside tsf", {{"tsf", "1"}}, {{"tsfs_ts", {1.0f}}, {"tsfs_vs", {1e30f}}}, "tsfs"},
        {"huge tsf beside a curve", {{"tsf", "1e30"}}, {{"tsfs_ts", {1.0f}}, {"tsfs_vs", {1.0f}}}, "tsf"},
        // A speed-up that leaves less than a sample of the 16000 given.
        {"speed-up to nothing", {{"tsf", "-1e6"}}, {}, kNoSpeedUpOutput},
        {"speed-up just to nothing", {{"tsf", "-16000"}}, {}, kNoSpeedUpOutput},
        {"speed-up to nothing beside a curve", {{"tsf", "-1e6"}}, {{"tsfs_ts", {0.0f}}, {"tsfs_vs", {0.0f}}},
         kNoSpeedUpOutput},
    };
    for (const Refusal& r : refusals) {
        Curves curves;
        for (const auto& [key, values] : r.curves) {
            auto b = std::make_unique<FloatBuffer>();
            b->reset(static_cast<int32_t>(values.size()));
            b->append(values.data(), static_cast<int32_t>(values.size()));
            curves.map[key] = b.get();
            curves.owned.push_back(std::move(b));
        }
        const std::string text = invalid_argument_text(16000, r.options, curves.map);
        EXPECT_EQ(text.rfind(r.names, 0), 0u) << r.name << ": " << text;
    }
}
