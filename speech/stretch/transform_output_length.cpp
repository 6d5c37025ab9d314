#include "speech/stretch/transform_output_length.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "speech/stretch/stretch_to_rate.h"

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

bool fits_int(float x) { return x > -kIntLimit && x < kIntLimit; }

// (int)x for a whole-number float that must fit the 32-bit range.
int32_t to_int(float x, const char* name) {
    if (!fits_int(x)) refuse(name, ": the output length leaves the 32-bit range.");
    return static_cast<int32_t>(x);
}

// M = (int)ceilf(B' * fs) + L, refused when it leaves the 32-bit range.
int32_t capacity_figure(float backlog, float fs, int32_t length, const char* name) {
    const int64_t m = int64_t{to_int(std::ceil(backlog * fs), name)} + length;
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

// Reads "ts_bdi" for one stretch setting; returns B' and sets the record
// field: the option's value, or else the backlog B.
float read_backlog(const OptionMap& options, float backlog, OutputLength& r, bool& from_option) {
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
    r.ts_bdi = backlog;
    return backlog;
}

// The capacity M from the backlog of the fastest rate (or "ts_bdi"), then
// "ts_bdm", or the output duration M / fs when the stretch lengthens, else
// the default room; name is the setting refused when M leaves the 32-bit
// range.
void queue_figures(const OptionMap& options, float duration, float fastest_rate, float fs, const char* name,
                   bool lengthens, OutputLength& r) {
    const float backlog = backlog_for(duration, fastest_rate);
    bool from_option = false;
    const float chosen = read_backlog(options, backlog, r, from_option);
    r.backlog_from_option = from_option;
    r.capacity = capacity_figure(chosen, fs, r.length, from_option ? "ts_bdi" : name);
    float bdm = 0.0f;
    if (find_float(options, "ts_bdm", bdm)) r.ts_bdm = bdm;
    else r.ts_bdm = lengthens ? static_cast<float>(r.capacity) / fs : 1.0f;
}

// What a tsfs curve gives before a constant stretch is applied.
struct CurveFigures {
    float samples = 0.0f;       // ceilf(A * fs): the curve's output length as a whole-number float
    float fastest_rate = 1.0f;  // r_max
    float slowest_rate = 1.0f;  // r_min
};

// Works out the curve's length and rates; refuses a curve that leaves no
// output. Without "tsf" after it, also L, P and M; with "tsf", only reads
// "ts_bdi" and "ts_bdm", so that their parse errors come in reading order.
CurveFigures apply_curve(const FloatBuffer& times, const FloatBuffer& values, float duration, float fs, int32_t n,
                         const OptionMap& options, bool constant_follows, OutputLength& r) {
    const int32_t m = times.len;
    CurveFigures c;
    float previous_rate = 0.0f;
    float a = 0.0f;
    for (int32_t i = 0; i < m; ++i) {
        if (!std::isfinite(times.data[i])) refuse("tsfs_ts", ": the times must be finite numbers.");
        if (!std::isfinite(values.data[i])) refuse("tsfs", ": the stretch values must be finite numbers.");
        const float rate = stretch_to_rate(values.data[i]);
        if (i == 0) {
            c.fastest_rate = c.slowest_rate = rate;
            a = times.data[0] / rate;
        } else {
            if (rate > c.fastest_rate) c.fastest_rate = rate;
            if (rate < c.slowest_rate) c.slowest_rate = rate;
            a = a + (times.data[i] - times.data[i - 1]) / ((previous_rate + rate) * 0.5f);
        }
        previous_rate = rate;
    }
    const float last_time = times.data[m - 1];
    if (duration > last_time) {
        a = static_cast<float>(static_cast<double>(a) + (static_cast<double>(duration) - last_time) /
                                                           static_cast<double>(previous_rate));
    }
    r.curve_past_input = last_time > duration;
    c.samples = std::ceil(a * fs);
    // A map that sends the input's end to or before output time 0 (a curve
    // that starts far enough before time 0) has nothing to play.
    if (c.samples < 0.0f || (n > 0 && c.samples == 0.0f))
        refuse("tsfs", ": the curve leaves no output: its map sends the input's end to or before output time 0.");
    if (constant_follows) {
        float unused = 0.0f;
        find_float(options, "ts_bdi", unused);
        find_float(options, "ts_bdm", unused);
        return c;
    }
    r.length = to_int(c.samples, "tsfs");
    r.padding = r.length > n ? r.length - n : 0;
    r.derived_from = "tsfs";
    queue_figures(options, duration, c.fastest_rate, fs, "tsfs", c.slowest_rate < 1.0f, r);
    return c;
}

// Applies the constant stretch x to the curve's length (or to n without a
// curve). Beside a curve the frames follow both rates multiplied, so the
// padding, the backlog and the queue room all come from the product of x's
// rate and the curve's rates.
void apply_constant(float x, const CurveFigures* curve, float duration, float fs, int32_t n,
                    const OptionMap& options, OutputLength& r) {
    if (!std::isfinite(x)) refuse("tsf", ": the time-stretch value must be a finite number.");
    const float rate = stretch_to_rate(x);
    const float base = curve != nullptr ? curve->samples : static_cast<float>(n);
    const float stretched = base / rate;
    if (!fits_int(stretched))
        refuse(curve != nullptr && !fits_int(curve->samples) ? "tsfs" : "tsf",
               ": the output length leaves the 32-bit range.");
    r.length = static_cast<int32_t>(stretched);
    // A speed-up that shortens the input to less than a sample has nothing to play.
    if (n > 0 && r.length == 0)
        refuse("tsf", ": the speed-up leaves no output: it shortens the input to less than one sample.");
    r.padding = r.length > n ? r.length - n : 0;
    r.derived_from = "tsf";
    const float fastest = curve != nullptr ? rate * curve->fastest_rate : rate;
    const bool lengthens = curve != nullptr ? rate * curve->slowest_rate < 1.0f : x > 0.0f;
    queue_figures(options, duration, fastest, fs, "tsf", lengthens, r);
}

}  // namespace

OutputLength transform_output_length(int32_t n, float fs, const OptionMap& options, const CurveMap& curves) {
    const float duration = static_cast<float>(n) / fs;
    OutputLength r;
    r.length = n;
    r.padding = 0;
    r.capacity = n;

    const bool constant_given = options.count("tsf") != 0;
    CurveFigures curve;
    bool has_curve = false;
    if (curves.count("tsfs_ts") != 0) {
        const FloatBuffer* times = find_curve(curves, "tsfs_ts");
        const FloatBuffer* values = find_curve(curves, "tsfs_vs");
        if (times == nullptr || times->len < 1) refuse("tsfs", ": the curve needs at least one time (tsfs_ts).");
        if (values == nullptr || values->len != times->len)
            refuse("tsfs", ": the curve needs as many values as times.");
        curve = apply_curve(*times, *values, duration, fs, n, options, constant_given, r);
        has_curve = true;
    }

    float x = 0.0f;
    if (find_float(options, "tsf", x)) apply_constant(x, has_curve ? &curve : nullptr, duration, fs, n, options, r);
    return r;
}
