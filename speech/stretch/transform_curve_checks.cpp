/*
 * Checks the transform's curve dictionary before any work. For each of "tsfs", "psfs" and
 * "set_f0s", find_pair locates the "_ts"/"_vs" entries, requires both or neither, and requires
 * matching counts and valid times. check_values then tests every value against that curve's own
 * rule. A last step requires that, with a tsfs curve, the psfs values (or else the set_f0s values)
 * hold one entry per tsfs time. Each failure throws std::invalid_argument through refuse, prefixed
 * with the curve or key name.
 */
#include "speech/stretch/transform_curve_checks.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// The pointers are set only when present is true; an absent curve leaves both null.
struct CurvePair {
    const FloatBuffer* times = nullptr;
    const FloatBuffer* values = nullptr;
    bool present = false;
};

// The message is name followed directly by what, so each what text starts with ": ".
[[noreturn]] void refuse(const std::string& name, const char* what) { throw std::invalid_argument(name + what); }

// Curve times are finite and never go back; equal neighbours write a step.
void check_times(const FloatBuffer& times, const std::string& key) {
    for (int32_t i = 0; i < times.len; ++i) {
        if (!std::isfinite(times.data[i])) refuse(key, ": the times must be finite numbers.");
        // Strict < lets equal neighbours pass; data[i - 1] was already found finite on the
        // previous pass.
        if (i > 0 && times.data[i] < times.data[i - 1])
            refuse(key, ": the times must not decrease (equal neighbours make a step).");
    }
}

// The two entries of a curve; both or neither must be there, with equal counts.
CurvePair find_pair(const CurveMap& curves, const std::string& name) {
    const auto t = curves.find(name + "_ts");
    const auto v = curves.find(name + "_vs");
    CurvePair pair;
    // Neither entry means the curve is absent, which is not an error.
    if (t == curves.end() && v == curves.end()) return pair;
    // A key mapped to a null buffer counts as missing, so one null entry is refused like a missing
    // one.
    if (t == curves.end() || v == curves.end() || t->second == nullptr || v->second == nullptr)
        refuse(name, ": the curve needs both its times (_ts) and its values (_vs).");
    pair.times = t->second;
    pair.values = v->second;
    pair.present = true;
    if (pair.times->len != pair.values->len) refuse(name, ": the curve needs as many values as times.");
    // Times are checked under the key name, so a time error names "psfs_ts" rather than "psfs".
    check_times(*pair.times, name + "_ts");
    return pair;
}

// Refuses on the first value for which ok returns false; an empty values buffer passes.
template <typename Ok>
void check_values(const CurvePair& pair, const std::string& name, Ok&& ok, const char* what) {
    for (int32_t i = 0; i < pair.values->len; ++i)
        if (!ok(pair.values->data[i])) refuse(name, what);
}

}  // namespace

void check_transform_curves(const CurveMap& curves) {
    const CurvePair tsfs = find_pair(curves, "tsfs");
    if (tsfs.present) {
        // Only tsfs must hold a time; a present but empty psfs or set_f0s curve passes.
        if (tsfs.times->len < 1) refuse("tsfs", ": the curve needs at least one time (tsfs_ts).");
        check_values(tsfs, "tsfs", [](float v) { return std::isfinite(v); },
                     ": the stretch values must be finite numbers.");
    }
    const CurvePair psfs = find_pair(curves, "psfs");
    if (psfs.present)
        check_values(psfs, "psfs", [](float v) { return v > 0.0f && std::isfinite(v); },
                     ": the pitch scale factors must be finite numbers above 0.");
    const CurvePair set_f0s = find_pair(curves, "set_f0s");
    if (set_f0s.present)
        check_values(set_f0s, "set_f0s", [](float v) { return std::isfinite(v); },
                     ": the target F0 values must be finite numbers.");

    // With a tsfs curve the psfs values, or else the set_f0s values, are read
    // at the tsfs points.
    if (!tsfs.present) return;
    // psfs takes priority: set_f0s counts are compared only when psfs is absent or empty. With 3
    // tsfs times, 2 psfs values are refused; with no psfs, 3 set_f0s values pass.
    if (psfs.present && psfs.values->len >= 1) {
        if (psfs.values->len != tsfs.times->len)
            refuse("psfs", ": with a tsfs curve, the values need one entry per tsfs time.");
    } else if (set_f0s.present && set_f0s.values->len >= 1) {
        if (set_f0s.values->len != tsfs.times->len)
            refuse("set_f0s", ": with a tsfs curve, the values need one entry per tsfs time.");
    }
}
