/*
 * Checks transform_output_length, which turns an input length, sampling rate, stretch options and
 * the tsfs curve into an output length, padding, capacity and the backlog values ts_bdi and ts_bdm
 * it settled on. A table of cases at 16 kHz fixes the numbers. A pair of calls fixes the order in
 * which options are parsed. A list of bad settings checks that each refusal's message begins with
 * the setting's name.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "speech/transform_output_length.h"

namespace {

// Curve buffers that live as long as the map pointing at them.
struct Curves {
    // Owns each buffer so that the raw pointers stored in map stay valid for the struct's
    // lifetime.
    std::vector<std::unique_ptr<FloatBuffer>> owned;
    CurveMap map;

    void add(const std::string& key, std::initializer_list<float> values) {
        auto b = std::make_unique<FloatBuffer>();
        b->reset(static_cast<int32_t>(values.size()));
        // Writes through data and len directly, relying on reset having made room for every value.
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

// Returns what() of a refusal, or "(no error)" so that an accepted call fails the prefix check
// with a readable message.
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
    // Worked rows: "tsf -0.5" is rate 1.5, so 16000 / 1.5 = 10666.7 truncates to 10666, and the
    // default ts_bdi is 1 - 1/1.5 = 0.3333 s. "tsf 1" is rate 0.5, doubling the length to 32000
    // with the extra 16000 as padding. A given ts_bdi is kept as is. "tsfs past the end" shows the
    // output covering the curve's 2 s rather than the 1 s input.
    const Case cases[] = {
        {"no stretch", {}, {}, {}, 16000, 16000, 0, 16000, 0.0f, 1.0f},
        {"empty input", {}, {}, {}, 0, 0, 0, 0, 0.0f, 1.0f},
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
        // The frames follow both rates multiplied: 1/2 x 1.5 needs no backlog.
        {"tsfs then tsf", {0.0f, 1.0f}, {1.0f, 1.0f}, {{"tsf", "-0.5"}}, 16000, 21333, 16000, 21333, 0.0f, 2.0f},
        // Rate 2 by the curve and 2 by tsf: the backlog of rate 4, D - D/4.
        {"tsfs then tsf, both faster", {0.5f}, {-1.0f}, {{"tsf", "-1"}}, 16000, 4000, 0, 16000, 0.75f, 1.0f},
        {"tsf 0", {}, {}, {{"tsf", "0"}}, 16000, 16000, 0, 16000, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Curves curves;
        // Curves are registered only for rows that have times, so the other rows take the
        // option-only path.
        if (c.tsfs_ts.size() != 0) {
            curves.add("tsfs_ts", c.tsfs_ts);
            curves.add("tsfs_vs", c.tsfs_vs);
        }
        const OutputLength r = transform_output_length(c.n, 16000.0f, c.options, curves.map);
        EXPECT_EQ(r.length, c.length) << c.name;
        EXPECT_EQ(r.padding, c.padding) << c.name;
        EXPECT_EQ(r.capacity, c.capacity) << c.name;
        // Backlog values are compared exactly, so the expected floats must match bit for bit.
        EXPECT_EQ(r.ts_bdi, c.ts_bdi) << c.name;
        EXPECT_EQ(r.ts_bdm, c.ts_bdm) << c.name;
    }
}

TEST(TransformOutputLength, OptionsAreReadInStepOrder) {
    Curves curves;
    curves.add("tsfs_ts", {0.0f});
    curves.add("tsfs_vs", {1.0f});
    // "ts_bdi" of the curve step is read before "tsf".
    EXPECT_THROW(transform_output_length(16000, 16000.0f, {{"ts_bdi", "1e99"}, {"tsf", "abc"}}, curves.map),
                 std::out_of_range);
    // With no curve and tsf as the only option, the unparsable tsf itself raises invalid_argument.
    EXPECT_THROW(transform_output_length(16000, 16000.0f, {{"tsf", "abc"}}, {}), std::invalid_argument);
}

TEST(TransformOutputLength, RefusesWhatItCannotCompute) {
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
    };
    for (const Refusal& r : refusals) {
        Curves curves;
        // Built from vectors rather than through Curves::add, so empty lists and a lone tsfs_ts
        // entry can be set up.
        for (const auto& [key, values] : r.curves) {
            auto b = std::make_unique<FloatBuffer>();
            b->reset(static_cast<int32_t>(values.size()));
            b->append(values.data(), static_cast<int32_t>(values.size()));
            curves.map[key] = b.get();
            curves.owned.push_back(std::move(b));
        }
        const std::string text = invalid_argument_text(16000, r.options, curves.map);
        // rfind at position 0 returns 0 only when the message starts with the expected text.
        EXPECT_EQ(text.rfind(r.names, 0), 0u) << r.name << ": " << text;
    }
}
