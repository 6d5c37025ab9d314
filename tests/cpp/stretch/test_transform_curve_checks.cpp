// Curve times of the transform operation: finite and never going back, in each
// of its three curves; equal neighbours (a step) stay allowed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "speech/stretch/transform_curve_checks.h"

namespace {

// One table row: the curve name prefixes both its _ts and _vs keys, and the error suffix is
// appended to the _ts key to give the whole expected message.
struct TimesCase {
    const char* curve;  // "tsfs", "psfs" or "set_f0s"
    std::vector<float> times;
    const char* error;  // expected text; nullptr when accepted
};

// Lets googletest show a row by curve name and time count in parameter listings and failures,
// instead of dumping the struct's bytes.
void PrintTo(const TimesCase& c, std::ostream* os) { *os << c.curve << " with " << c.times.size() << " times"; }

constexpr const char* kDecrease = ": the times must not decrease (equal neighbours make a step).";
constexpr const char* kNotFinite = ": the times must be finite numbers.";

class CurveTimes : public ::testing::TestWithParam<TimesCase> {};

}  // namespace

TEST_P(CurveTimes, MustBeFiniteAndNeverGoBack) {
    const TimesCase& c = GetParam();
    // Each buffer lives behind a unique_ptr, so the raw pointers stored in the CurveMap stay valid
    // while this vector grows and reallocates.
    std::vector<std::unique_ptr<FloatBuffer>> owned;
    CurveMap curves;
    auto add = [&](const std::string& key, const std::vector<float>& v) {
        owned.push_back(std::make_unique<FloatBuffer>());
        owned.back()->reset(static_cast<int32_t>(v.size()));
        owned.back()->append(v.data(), static_cast<int32_t>(v.size()));
        curves[key] = owned.back().get();
    };
    const std::string name = c.curve;
    // Values every curve accepts: stretch 0, pitch ratio 1, F0 100 Hz.
    add(name + "_ts", c.times);
    // There are as many values as times, so any refusal comes from the times alone.
    add(name + "_vs", std::vector<float>(c.times.size(), name == "tsfs" ? 0.0f : (name == "psfs" ? 1.0f : 100.0f)));
    // A row with no expected text must pass the check without any exception.
    if (c.error == nullptr) {
        EXPECT_NO_THROW(check_transform_curves(curves));
        return;
    }
    try {
        check_transform_curves(curves);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        // Whole-message comparison: the text must be exactly the _ts key followed by the expected
        // suffix.
        EXPECT_EQ(std::string(e.what()), name + "_ts" + c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CurveTimes,
    ::testing::Values(TimesCase{"tsfs", {1.0f, 0.5f, 0.0f}, kDecrease}, TimesCase{"tsfs", {0.0f, -100.0f}, kDecrease},
                      TimesCase{"psfs", {0.0f, 1.0f, 0.999f}, kDecrease},
                      TimesCase{"set_f0s", {0.5f, 0.25f}, kDecrease}, TimesCase{"tsfs", {NAN}, kNotFinite},
                      TimesCase{"tsfs", {0.0f, INFINITY}, kNotFinite},
                      TimesCase{"psfs", {-INFINITY, 0.0f}, kNotFinite},
                      TimesCase{"set_f0s", {0.0f, NAN, 1.0f}, kNotFinite},
                      TimesCase{"tsfs", {0.0f, 1.0f, 1.0f, 2.0f}, nullptr},  // a step
                      TimesCase{"psfs", {-1.0f, 0.0f, 0.0f}, nullptr},
                      TimesCase{"set_f0s", {2.0f}, nullptr}));
