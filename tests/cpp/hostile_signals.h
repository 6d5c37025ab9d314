// Test signals on which the transform's spectral corrections misbehave when
// left unbounded: clicks over digital silence, a sequence of pure tones, pure
// sines, a voice that starts abruptly after digital silence, square and
// sawtooth waves, a sweep, dense tone bursts, a voice that stops dead, click
// trains and a lone click; and a speech-like signal on which they must not be
// held back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "transform_test_signals.h"

namespace hostile {

inline int samples(float fs, double seconds) { return static_cast<int>(std::lround(seconds * fs)); }

// 0.8 every 50 ms over exact zeros, 0.6 s.
inline std::vector<float> clicks(float fs) {
    std::vector<float> x(static_cast<size_t>(samples(fs, 0.6)), 0.0f);
    const size_t step = static_cast<size_t>(samples(fs, 0.05));
    for (size_t i = 0; i < x.size(); i += step) x[i] = 0.8f;
    return x;
}

// Eight 100 ms tones of amplitude 0.25 between 700 and 5000 Hz, each
// starting at phase 0.
inline std::vector<float> tone_sequence(float fs) {
    const double freqs[] = {700.0, 2300.0, 1100.0, 4700.0, 3100.0, 1700.0, 5000.0, 3900.0};
    const int n = samples(fs, 0.1);
    std::vector<float> x;
    for (double f : freqs)
        for (int i = 0; i < n; ++i) x.push_back(static_cast<float>(0.25 * std::sin(2.0 * transform_test::kPi * f * i / fs)));
    return x;
}

// 0.5 s of a sine of amplitude 0.5.
inline std::vector<float> sine(float fs, double f) {
    std::vector<float> x(static_cast<size_t>(samples(fs, 0.5)));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::sin(2.0 * transform_test::kPi * f * static_cast<double>(i) / fs));
    return x;
}

inline void append(std::vector<float>& x, const std::vector<float>& part) { x.insert(x.end(), part.begin(), part.end()); }

// 0.3 s of digital silence, a vowel-like 120 -> 150 Hz glide that starts at
// full level, 0.1 s of silence.
inline std::vector<float> voice_after_silence(float fs) {
    std::vector<float> x(static_cast<size_t>(samples(fs, 0.3)), 0.0f);
    append(x, transform_test::voiced(fs, samples(fs, 0.3), 120.0, 150.0));
    x.resize(x.size() + static_cast<size_t>(samples(fs, 0.1)), 0.0f);
    return x;
}

// Gain of a cascade of second-order resonances (centre, bandwidth in Hz) at f.
inline double resonances(double f, const double (&formants)[3][2]) {
    double g = 1.0;
    for (const auto& fb : formants) {
        const double c2 = fb[0] * fb[0];
        g *= c2 / std::sqrt((c2 - f * f) * (c2 - f * f) + (fb[1] * f) * (fb[1] * f));
    }
    return g;
}

// A vowel: harmonics (amplitude 1/k, below 0.45 fs) of an F0 gliding linearly
// from f0_start to f0_end, through the formant resonances, faded in and out
// over 10 ms, peak 0.5.
inline std::vector<float> vowel(float fs, double seconds, double f0_start, double f0_end,
                                const double (&formants)[3][2]) {
    const int n = samples(fs, seconds);
    std::vector<double> y(static_cast<size_t>(n), 0.0);
    const int harmonics = static_cast<int>(0.45 * fs / std::min(f0_start, f0_end));
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double f0 = f0_start + (f0_end - f0_start) * i / std::max(n - 1, 1);
        phase += 2.0 * transform_test::kPi * f0 / fs;
        double v = 0.0;
        for (int k = 1; k <= harmonics && k * f0 < 0.45 * fs; ++k) v += resonances(k * f0, formants) / k * std::sin(k * phase);
        y[static_cast<size_t>(i)] = v;
    }
    const int ramp = std::min(n / 2, static_cast<int>(0.01 * fs));
    double peak = 1e-300;
    for (int i = 0; i < n; ++i) {
        double g = 1.0;
        if (i < ramp) g = static_cast<double>(i) / (ramp - 1);
        if (i >= n - ramp) g = std::min(g, static_cast<double>(n - 1 - i) / (ramp - 1));
        y[static_cast<size_t>(i)] *= g;
        peak = std::max(peak, std::fabs(y[static_cast<size_t>(i)]));
    }
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = static_cast<float>(0.5 * y[static_cast<size_t>(i)] / peak);
    return x;
}

// Speech-like: silence, the vowel /a/ gliding 120 -> 150 Hz, fricative-like
// noise (a first difference of white noise), the vowel /i/ gliding
// 210 -> 190 Hz, silence.
inline std::vector<float> speech_like(float fs) {
    static const double vowel_a[3][2] = {{730.0, 90.0}, {1090.0, 110.0}, {2440.0, 170.0}};
    static const double vowel_i[3][2] = {{270.0, 60.0}, {2290.0, 100.0}, {3010.0, 200.0}};
    std::vector<float> x(static_cast<size_t>(samples(fs, 0.1)), 0.0f);
    append(x, vowel(fs, 0.35, 120.0, 150.0, vowel_a));
    std::mt19937 gen(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    double previous = normal(gen);
    for (int i = 0; i < samples(fs, 0.1); ++i) {
        const double w = normal(gen);
        x.push_back(static_cast<float>(0.08 * (w - previous) / 2.0));
        previous = w;
    }
    append(x, vowel(fs, 0.35, 210.0, 190.0, vowel_i));
    x.resize(x.size() + static_cast<size_t>(samples(fs, 0.1)), 0.0f);
    return x;
}

// A square wave of f0 Hz and amplitude amp (odd symmetric, starting at +amp), 0.3 s.
inline std::vector<float> square(float fs, double f0, double amp) {
    std::vector<float> x(static_cast<size_t>(samples(fs, 0.3)));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::fmod(f0 * static_cast<double>(i) / fs, 1.0) < 0.5 ? amp : -amp);
    return x;
}

// A sawtooth of f0 Hz rising from -amp to amp, 0.3 s.
inline std::vector<float> sawtooth(float fs, double f0, double amp) {
    std::vector<float> x(static_cast<size_t>(samples(fs, 0.3)));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(amp * (2.0 * std::fmod(f0 * static_cast<double>(i) / fs, 1.0) - 1.0));
    return x;
}

// A sine of amplitude 0.5 sweeping linearly from 50 Hz to 0.45 fs in 0.5 s.
inline std::vector<float> sweep(float fs) {
    const int n = samples(fs, 0.5);
    const double top = 0.45 * fs, seconds = static_cast<double>(n) / fs;
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / static_cast<double>(fs);
        const double phase = 2.0 * transform_test::kPi * (50.0 * t + (top - 50.0) * t * t / (2.0 * seconds));
        x[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(phase));
    }
    return x;
}

// Back-to-back 20 ms tones of amplitude 0.5 from 400 to 6100 Hz (at most
// 0.45 fs), each starting at phase 0, 0.3 s.
inline std::vector<float> dense_tones(float fs) {
    const double freqs[] = {400.0, 2500.0, 900.0, 5100.0, 1500.0, 3300.0, 700.0, 6100.0, 1200.0, 4200.0};
    const int n = samples(fs, 0.02);
    std::vector<float> x;
    for (int k = 0; k < 15; ++k) {
        const double f = std::min(freqs[k % 10], 0.45 * fs);
        for (int i = 0; i < n; ++i) x.push_back(static_cast<float>(0.5 * std::sin(2.0 * transform_test::kPi * f * i / fs)));
    }
    return x;
}

// A steady 140 Hz vowel-like voice that stops dead into digital silence:
// 0.15 s of each.
inline std::vector<float> voice_into_silence(float fs) {
    std::vector<float> x = transform_test::voiced(fs, samples(fs, 0.15), 140.0, 140.0);
    x.resize(x.size() + static_cast<size_t>(samples(fs, 0.15)), 0.0f);
    return x;
}

// Single-sample clicks of 0.8 at `rate` per second from time 0, over exact
// zeros, 0.6 s.
inline std::vector<float> impulse_train(float fs, double rate) {
    std::vector<float> x(static_cast<size_t>(samples(fs, 0.6)), 0.0f);
    const size_t step = static_cast<size_t>(samples(fs, 1.0 / rate));
    for (size_t i = 0; i < x.size(); i += step) x[i] = 0.8f;
    return x;
}

// One single-sample click of 0.8 after 0.3 s of digital silence, then 0.3 s more.
inline std::vector<float> lone_click(float fs) {
    std::vector<float> x(static_cast<size_t>(samples(fs, 0.6)), 0.0f);
    x[static_cast<size_t>(samples(fs, 0.3))] = 0.8f;
    return x;
}

inline float peak(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x) p = std::fmax(p, std::fabs(v));
    return p;
}

inline double rms(const std::vector<float>& x) {
    double e = 0.0;
    for (float v : x) e += static_cast<double>(v) * v;
    return std::sqrt(e / static_cast<double>(std::max<size_t>(x.size(), 1)));
}

}  // namespace hostile
