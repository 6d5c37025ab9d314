// Test helpers for the transform: speech-like synthetic signals, a driver
// that streams a signal through a set-up transform, and simple measures
// (SNR, cross-correlation lag, F0 track).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "core/ring.h"
#include "speech/pitch/f0_estimator.h"
#include "speech/transform/transform.h"

namespace transform_test {

constexpr double kPi = 3.141592653589793;

// Gain of a vowel-like formant filter (resonances at 500, 1500 and 2500 Hz).
inline double formant_gain(double f) {
    const double centres[] = {500.0, 1500.0, 2500.0};
    const double widths[] = {80.0, 100.0, 120.0};
    const double levels[] = {1.0, 0.5, 0.25};
    double g = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = (f - centres[i]) / widths[i];
        g += levels[i] / (1.0 + d * d);
    }
    return g + 0.01;
}

// n samples of a harmonic series whose F0 glides linearly from f0_start to
// f0_end, shaped by the formant filter, peak amplitude about 0.5.
inline std::vector<float> voiced(float fs, int n, double f0_start, double f0_end) {
    std::vector<double> y(static_cast<size_t>(n), 0.0);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double f0 = f0_start + (f0_end - f0_start) * i / std::max(n - 1, 1);
        double s = 0.0;
        for (int h = 1; h * f0 < 0.45 * fs; ++h) s += formant_gain(h * f0) * std::sin(h * phase + 0.3 * h * h);
        y[static_cast<size_t>(i)] = s;
        phase += 2.0 * kPi * f0 / fs;
    }
    double peak = 1e-12;
    for (double v : y) peak = std::max(peak, std::fabs(v));
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = static_cast<float>(0.5 * y[static_cast<size_t>(i)] / peak);
    return x;
}

// n uniform values in [-amp, amp) from a fixed seed.
inline std::vector<float> noise(int n, float amp, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-amp, amp);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) v = dist(gen);
    return x;
}

// Sets up a Transform (keep, when given) from a record adjusted by
// edit_params, lets edit_object write option members, streams x and then
// pad zeros, flushes, and returns everything the engine emitted.
inline std::vector<float> run(const std::vector<float>& x, float fs,
                              const std::function<void(TransformParams&)>& edit_params = {},
                              const std::function<void(Transform&)>& edit_object = {}, int pad = 0,
                              Transform* keep = nullptr) {
    TransformParams params(fs);
    if (edit_params) edit_params(params);
    Transform local;
    Transform& t = keep != nullptr ? *keep : local;
    t.setup(params);
    if (edit_object) edit_object(t);
    FloatRing in, out;
    in.reset(static_cast<int32_t>(x.size()));
    in.write(x.data(), static_cast<int32_t>(x.size()));
    out.reset(static_cast<int32_t>(x.size()) + pad + params.end_offset + 1);
    t.process(in, out);
    if (pad > 0) {
        FloatRing z;
        z.reset(pad);
        z.write_zeros(pad);
        t.process(z, out);
    }
    t.flush(out);
    std::vector<float> y(static_cast<size_t>(out.count));
    for (int32_t i = 0; i < out.count; ++i) y[static_cast<size_t>(i)] = out.at(i);
    return y;
}

// 10 log10(energy of ref / energy of (out - ref)) over [from, to).
inline double snr_db(const std::vector<float>& ref, const std::vector<float>& out, size_t from, size_t to) {
    double s = 0.0, e = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double d = static_cast<double>(out[i]) - ref[i];
        s += static_cast<double>(ref[i]) * ref[i];
        e += d * d;
    }
    return 10.0 * std::log10(s / std::max(e, 1e-300));
}

// The lag in [-max_lag, max_lag] that maximises sum a[i + lag] * b[i].
inline int xcorr_peak(const std::vector<float>& a, const std::vector<float>& b, int max_lag) {
    int best_lag = 0;
    double best = -1e300;
    const int n = static_cast<int>(std::min(a.size(), b.size()));
    for (int lag = -max_lag; lag <= max_lag; ++lag) {
        double s = 0.0;
        for (int i = std::max(0, -lag); i < n && i + lag < n; ++i)
            s += static_cast<double>(a[static_cast<size_t>(i + lag)]) * b[static_cast<size_t>(i)];
        if (s > best) {
            best = s;
            best_lag = lag;
        }
    }
    return best_lag;
}

// Amplitude of the component at f Hz over x[from, to) (Hann-weighted DFT).
inline double amplitude_at(const std::vector<float>& x, size_t from, size_t to, double f, double fs) {
    // exp(-i 2 pi f i / fs) by a rotating phasor, renormalised now and then.
    const double step = 2.0 * kPi * f / fs;
    const double c = std::cos(step), s = std::sin(step);
    double zr = std::cos(step * static_cast<double>(from)), zi = -std::sin(step * static_cast<double>(from));
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i - from) / static_cast<double>(to - from));
        re += w * x[i] * zr;
        im += w * x[i] * zi;
        wsum += w;
        const double nr = zr * c + zi * s;
        zi = zi * c - zr * s;
        zr = nr;
        if ((i & 1023) == 0) {
            const double m = std::sqrt(zr * zr + zi * zi);
            zr /= m;
            zi /= m;
        }
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// F0 of a steady harmonic signal over x[from, to): the f in [lo, hi] whose
// first eight harmonics carry the largest summed amplitude (0.5 Hz grid,
// then 0.02 Hz around the best point).
inline double harmonic_f0(const std::vector<float>& x, float fs, size_t from, size_t to, double lo, double hi) {
    auto score = [&](double f) {
        double s = 0.0;
        for (int h = 1; h <= 8 && h * f < 0.45 * fs; ++h) s += amplitude_at(x, from, to, h * f, fs);
        return s;
    };
    double best = lo, best_score = -1.0;
    for (double f = lo; f <= hi; f += 0.5) {
        const double v = score(f);
        if (v > best_score) {
            best_score = v;
            best = f;
        }
    }
    const double centre = best;
    for (double f = centre - 0.5; f <= centre + 0.5; f += 0.02) {
        const double v = score(f);
        if (v > best_score) {
            best_score = v;
            best = f;
        }
    }
    return best;
}

struct F0Track {
    std::vector<float> f0, voicing;
};

// F0 and voicing every 5 ms over x (the library's F0 estimator, 50-500 Hz).
inline F0Track f0_track(const std::vector<float>& x, float fs) {
    F0Params p{};
    p.fs = fs;
    p.winlen = -1;
    p.timestep = -1;
    p.first_frame_at_t0 = true;
    p.start_offset = 0;
    p.end_offset = 0;
    p.f0_min = 50.0f;
    p.f0_max = 500.0f;
    F0Estimator e;
    e.configure(p);
    FloatRing in;
    in.reset(static_cast<int32_t>(x.size()));
    in.write(x.data(), static_cast<int32_t>(x.size()));
    e.process(in);
    return F0Track{e.f0_values, e.voicing_values};
}

// Median of the voiced F0 values of frames [from, to).
inline double median_f0(const F0Track& t, size_t from, size_t to) {
    std::vector<float> v;
    for (size_t i = from; i < std::min(to, t.f0.size()); ++i)
        if (t.f0[i] > 0.0f && t.voicing[i] > 0.5f) v.push_back(t.f0[i]);
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace transform_test
