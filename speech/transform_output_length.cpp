#include "speech/transform_output_length.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "speech/stretch_to_rate.h"

namespace {

constexpr double kIntLimit = 2147483648.0;  // 2^31

const FloatBuffer* find_curve(const CurveMap& curves, const char* key) {
    const auto it = curves.find(key);
    return it == curves.end() ? nullptr : it->second;
}

bool find_float(const OptionMap& options, const char* key, float& value) {
    const auto it = options.find(key);
    if (it == options.end()) return false;
    value = parse_float_option(it->second);
    return true;
}

[[noreturn]] void refuse(const char* name, const char* what) {
    throw std::invalid_argument(std::string(name) + what);
}

// (int)ceilf(x) for a product that must fit the 32-bit range.
int32_t ceil_to_int(float x, const char* name) {
    const float c = std::ceil(x);
    if (!(c > -kIntLimit && c < kIntLimit)) refuse(name, ": the output length leaves the 32-bit range.");
    return static_cast<int32_t>(c);
}

// M = (int)ceilf(B' * fs) + L, refused when it leaves the 32-bit range.
int32_t capacity_figure(float backlog, float fs, int32_t length, const char* name) {
    const int64_t m = int64_t{ceil_to_int(backlog * fs, name)} + length;
    if (m >= static_cast<int64_t>(kIntLimit) || m < -static_cast<int64_t>(kIntLimit))
        refuse(name, ": the output length leaves the 32-bit range.");
    return static_cast<int32_t>(m);
}

// The rate-dependent backlog B = D - D/r (double precision) when r > 1, else 0.
float backlog_for(float duration, float rate) {
    if (!(rate > 1.0f)) return 0.0f;
    const double d = duration;
    return static_cast<float>(d - d / static_cast<double>(rate));
}

// Reads "ts_bdi" for one stretch setting; returns B', updates the record field.
float read_backlog(const OptionMap& options, float backlog, float rate, OutputLength& r, bool& from_option) {
    float v = 0.0f;
    from_option = false;
    if (find_float(options, "ts_bdi", v)) {
        r.ts_bdi = v;
        if (v > backlog) {
            from_option = true;
            return v;
        }
        return backlog;
    }
    if (rate > 1.0f) r.ts_bdi = backlog;
    return backlog;
}

// The capacity M from the backlog of the fastest rate (or "ts_bdi"), then
// "ts_bdm", or the output duration M / fs when the stretch lengthens; name is
// the setting refused when M leaves the 32-bit range.
void queue_figures(const OptionMap& options, float duration, float fastest_rate, float fs, const char* name,
                   bool lengthens, OutputLength& r) {
    const float backlog = backlog_for(duration, fastest_rate);
    bool from_option = false;
    const float chosen = read_backlog(options, backlog, fastest_rate, r, from_option);
    r.capacity = capacity_figure(chosen, fs, r.length, from_option ? "ts_bdi" : name);
    float bdm = 0.0f;
    if (find_float(options, "ts_bdm", bdm)) r.ts_bdm = bdm;
    else if (lengthens) r.ts_bdm = static_cast<float>(r.capacity) / fs;
}

// Works out L, P and M of a tsfs curve; returns its fastest rate.
float apply_curve(const FloatBuffer& times, const FloatBuffer& values, float duration, float fs, int32_t n,
                  const OptionMap& options, OutputLength& r) {
    const int32_t m = times.len;
    float r_max = 0.0f;
    float r_min = 0.0f;
    float previous_rate = 0.0f;
    float a = 0.0f;
    for (int32_t i = 0; i < m; ++i) {
        if (!std::isfinite(times.data[i])) refuse("tsfs_ts", ": the times must be finite numbers.");
        if (!std::isfinite(values.data[i])) refuse("tsfs", ": the stretch values must be finite numbers.");
        const float rate = stretch_to_rate(values.data[i]);
        if (i == 0) {
            r_max = r_min = rate;
            a = times.data[0] / rate;
        } else {
            if (rate > r_max) r_max = rate;
            if (rate < r_min) r_min = rate;
            a = a + (times.data[i] - times.data[i - 1]) / ((previous_rate + rate) * 0.5f);
        }
        previous_rate = rate;
    }
    const float last_time = times.data[m - 1];
    if (duration > last_time) {
        a = static_cast<float>(static_cast<double>(a) + (static_cast<double>(duration) - last_time) /
                                                           static_cast<double>(previous_rate));
    }
    r.length = ceil_to_int(a * fs, "tsfs");
    r.padding = r.length > n ? r.length - n : 0;
    queue_figures(options, duration, r_max, fs, "tsfs", r_min < 1.0f, r);
    return r_max;
}

// Continues from the L of a curve (or n) with the constant stretch x. Beside a
// curve the frames follow both rates multiplied, so the backlog is that of
// the product of x's rate and the curve's fastest rate (1 without a curve).
void apply_constant(float x, float curve_fastest_rate, float duration, float fs, int32_t n,
                    const OptionMap& options, OutputLength& r) {
    if (!std::isfinite(x)) refuse("tsf", ": the time-stretch value must be a finite number.");
    const float rate = stretch_to_rate(x);
    const float stretched = static_cast<float>(r.length) / rate;
    if (!(stretched > -kIntLimit && stretched < kIntLimit))
        refuse("tsf", ": the output length leaves the 32-bit range.");
    r.length = static_cast<int32_t>(stretched);
    if (rate < 1.0f) r.padding = r.length - n;
    queue_figures(options, duration, rate * curve_fastest_rate, fs, "tsf", x > 0.0f, r);
}

}  // namespace

OutputLength transform_output_length(int32_t n, float fs, const OptionMap& options, const CurveMap& curves) {
    const float duration = static_cast<float>(n) / fs;
    OutputLength r;
    r.length = n;
    r.padding = 0;
    r.capacity = n;

    float curve_fastest_rate = 1.0f;
    if (curves.count("tsfs_ts") != 0) {
        const FloatBuffer* times = find_curve(curves, "tsfs_ts");
        const FloatBuffer* values = find_curve(curves, "tsfs_vs");
        if (times == nullptr || times->len < 1) refuse("tsfs", ": the curve needs at least one time (tsfs_ts).");
        if (values == nullptr || values->len != times->len)
            refuse("tsfs", ": the curve needs as many values as times.");
        curve_fastest_rate = apply_curve(*times, *values, duration, fs, n, options, r);
    }

    float x = 0.0f;
    if (find_float(options, "tsf", x)) apply_constant(x, curve_fastest_rate, duration, fs, n, options, r);
    return r;
}
