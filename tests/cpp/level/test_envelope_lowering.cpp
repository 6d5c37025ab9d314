/*
 * Checks, for combinations of options and psfs or set_f0s curves, whether envelope_may_lower says
 * some frame scales its envelope below one, and what ratio limit lowering_ratio_limit gives. Each
 * case sets psf_max and the curve values on a 16 kHz TransformParams and parses its options with
 * read_transform_options. A limit of 0 means no frame lowers, and any positive limit, infinity
 * included, means some frame does.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "speech/level/envelope_lowering.h"

namespace {

// One row: the options, the record's psf_max and curves, and the expected limit.
struct Case {
    const char* name;
    OptionMap options;
    float psf_max;
    std::vector<float> psfs;     // psfs curve values (none: no curve)
    std::vector<float> set_f0s;  // set_f0s curve values (none: no curve)
    float limit;                 // ratio below which a frame lowers the envelope (0: none does)
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// An empty vector leaves the buffer with no values, which these cases use to mean "no curve".
void fill(FloatBuffer& b, const std::vector<float>& values) {
    b.reset(static_cast<int32_t>(values.size()));
    b.append(values.data(), static_cast<int32_t>(values.size()));
}

class EnvelopeMayLower : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(EnvelopeMayLower, WhenSomeFrameGetsAnEnvelopeScaleBelowOneAndBelowWhichRatio) {
    const Case& c = GetParam();
    TransformParams record(16000.0f);
    record.psf_max = c.psf_max;
    fill(record.psfs_vs, c.psfs);
    fill(record.set_f0s_vs, c.set_f0s);
    const TransformOptions options = read_transform_options(c.options);
    // envelope_may_lower must agree with the limit being positive; for example, INFINITY in the
    // "esf 0.8 with esp off" case counts as lowering.
    EXPECT_EQ(envelope_may_lower(options, record), c.limit > 0.0f);
    EXPECT_EQ(lowering_ratio_limit(options, record), c.limit);
}

// Where esf lowers the envelope, the limit is its reciprocal: esf 0.8 gives 1.25 and esf 0.7 gives
// about 1.43. Cases where pitch or set_f0 lower it expect 1.
INSTANTIATE_TEST_SUITE_P(
    Transform, EnvelopeMayLower,
    testing::Values(
        Case{"defaults", {}, 2.0f, {}, {}, 0.0f},
        Case{"psf 0.8", {{"psf", "0.8"}}, 2.0f, {}, {}, 1.0f},
        Case{"psf 1.5", {{"psf", "1.5"}}, 2.0f, {}, {}, 0.0f},
        Case{"psf 1.5 limited to psf_max 0.9", {{"psf", "1.5"}}, 0.9f, {}, {}, 1.0f},
        Case{"psf 0.8 with esp off", {{"psf", "0.8"}, {"esp", "False"}}, 2.0f, {}, {}, 0.0f},
        Case{"esf 0.8 with esp off", {{"esf", "0.8"}, {"esp", "False"}}, 2.0f, {}, {}, INFINITY},
        Case{"esf 0.8", {{"esf", "0.8"}}, 2.0f, {}, {}, 1.0f / 0.8f},
        Case{"esf 1.2", {{"esf", "1.2"}}, 2.0f, {}, {}, 0.0f},
        Case{"psf 0.8 with esf 1.25", {{"psf", "0.8"}, {"esf", "1.25"}}, 2.0f, {}, {}, 0.0f},
        Case{"psf 1.25 with esf 0.7", {{"psf", "1.25"}, {"esf", "0.7"}}, 2.0f, {}, {}, 1.0f / 0.7f},
        Case{"set_f0 150", {{"set_f0", "150"}}, 2.0f, {}, {}, 1.0f},
        Case{"set_f0 off", {{"set_f0", "-1"}}, 2.0f, {}, {}, 0.0f},
        Case{"psfs with a value below 1", {}, 1.2f, {1.2f, 0.9f}, {}, 1.0f},
        Case{"psfs above 1", {}, 1.5f, {1.2f, 1.5f}, {}, 0.0f},
        Case{"psfs 1.5 with esf 0.7", {{"esf", "0.7"}}, 1.5f, {1.5f}, {}, 0.0f},
        Case{"psfs above 1 beside psf 0.8", {{"psf", "0.8"}}, 1.5f, {1.2f, 1.5f}, {}, 0.0f},
        Case{"set_f0s curve all 0", {}, 2.0f, {}, {0.0f, 0.0f}, 0.0f},
        Case{"set_f0s curve with a target", {}, 2.0f, {}, {0.0f, 120.0f}, 1.0f},
        Case{"set_f0s curve beside a psfs curve", {}, 1.2f, {1.2f}, {120.0f}, 0.0f},
        Case{"set_f0 beside psfs above 1", {{"set_f0", "180"}}, 1.2f, {1.2f}, {}, 1.0f}));
