/*
 * Checks F0Estimator from configuration to output. configure turns F0Params into a window length,
 * hop, pre-pad, FFT size and window-response table, writes any defaulted sizes back into the
 * params, and creates the analyser. On a bad setting it throws std::invalid_argument whose text
 * starts with the field's name, and it writes nothing. process then appends one frame time, F0 and
 * voicing value per hop to three vectors, continuing the stream across calls until configure is
 * called again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "speech/framing/blackman_window.h"
#include "speech/pitch/f0_estimator.h"

namespace {

// Sizes of -1 ask configure to derive the window and hop from fs, which gives 640 and 80 samples
// at 16000 Hz. The fourth field puts the first frame at time 0, and F0 is searched from 27.5 to
// 3520 Hz.
F0Params defaults(float fs) { return F0Params{{fs, -1, -1, true, 0, 0}, 27.5f, 3520.0f}; }

// Pushes harmonics 1 to 8 of f0, at amplitudes 1/h, into a ring of exactly n samples.
void harmonic_ring(FloatRing& r, float fs, int n, double f0) {
    r.reset(n);
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        for (int h = 1; h <= 8; ++h) v += std::sin(2.0 * 3.141592653589793 * h * f0 * i / fs) / h;
        r.push(static_cast<float>(v));
    }
}

}  // namespace

TEST(F0Estimator, ConfigureDefaultsAndSizes) {
    struct Case {
        float fs;
        int winlen, hop, pad, fft, table;
    } cases[] = {{16000.0f, 640, 80, 319, 2048, 8193}, {44100.0f, 1764, 220, 881, 4096, 16385}};
    for (const Case& c : cases) {
        F0Params p = defaults(c.fs);
        F0Estimator e;
        EXPECT_EQ(e.bins_per_hz, -1.0f);
        EXPECT_EQ(e.analyser, nullptr);
        e.configure(p);
        EXPECT_EQ(p.winlen, c.winlen);  // written back
        EXPECT_EQ(p.timestep, c.hop);
        EXPECT_EQ(e.hop, c.hop);
        // The pre-pad is (winlen - 1) / 2 samples: 639 / 2 = 319, and at 44100 Hz 1763 / 2 = 881.
        EXPECT_EQ(e.input.count, c.pad);
        // The window length is rounded up to a power of two and then doubled: 640 becomes 1024 and
        // then 2048, and 1764 becomes 2048 and then 4096.
        EXPECT_EQ(e.fft_size, c.fft);
        EXPECT_EQ(e.window.len, c.winlen);
        EXPECT_EQ(e.windowed.capacity, c.winlen);
        EXPECT_EQ(e.windowed.len, c.winlen);
        EXPECT_EQ(e.spectrum.capacity, c.fft / 2 + 1);
        EXPECT_EQ(e.spectrum.len, c.fft / 2 + 1);
        // The table has 4 × fft_size + 1 entries: 8193 and 16385.
        EXPECT_EQ(e.window_response.capacity, c.table);
        EXPECT_EQ(e.window_response.len, c.table);
        // There are eight table steps per FFT bin: 8 × 2048 / 16000 = 1.024 per Hz, the value the
        // last check pins exactly.
        EXPECT_EQ(e.bins_per_hz, static_cast<float>(8 * c.fft) / c.fs);
        // The response at zero offset is about 0, as a dB table of a window summing to 1 would
        // give.
        EXPECT_NEAR(e.window_response.data[0], 0.0f, 1e-5f);
        ASSERT_NE(e.analyser, nullptr);
        EXPECT_EQ(e.analyser->fft_size, c.fft);
        EXPECT_EQ(e.analyser->f0_min, 27.5f);
        EXPECT_EQ(e.analyser->f0_max, 3520.0f);
    }
    F0Params p = defaults(16000.0f);
    F0Estimator e;
    e.configure(p);
    EXPECT_EQ(e.bins_per_hz, 1.024f);
}

TEST(F0Estimator, WindowIsTheNormalisedBlackman) {
    F0Params p = defaults(16000.0f);
    F0Estimator e;
    e.configure(p);
    float raw[640];
    fill_blackman(raw, 640);
    EXPECT_EQ(raw[0], 1.4901161e-08f);  // 2^-26: the widened constants do not cancel
    EXPECT_EQ(raw[639], 1.4901161e-08f);
    float sum = 0.0f;
    for (float v : raw) sum += v;
    EXPECT_NEAR(sum, 268.38f, 0.01f);
    // Each coefficient must equal raw[i] divided by the float sum, accumulated in order, bit for
    // bit.
    for (int i = 0; i < 640; ++i) ASSERT_EQ(e.window.data[i], raw[i] / sum) << i;
}

TEST(F0Estimator, FftSizeIsTwiceTheNextPowerOfTwo) {
    // A length that is already a power of two is not rounded further (16 gives 32). One sample
    // past it doubles again (17 gives 64, 1025 gives 4096).
    const int cases[][2] = {{9, 32}, {16, 32}, {17, 64}, {512, 1024}, {1024, 2048}, {1025, 4096}};
    for (const auto& c : cases) {
        F0Params p = defaults(16000.0f);
        p.winlen = c[0];
        F0Estimator e;
        e.configure(p);
        EXPECT_EQ(e.fft_size, c[1]) << c[0];
        EXPECT_EQ(e.window_response.len, 4 * c[1] + 1);
    }
}

TEST(F0Estimator, RefusesSettingsItCannotWorkWith) {
    struct Case {
        float fs;
        int winlen, hop;
        float f0_min, f0_max;
        const char* field;
    } cases[] = {
        {0.0f, -1, -1, 27.5f, 3520.0f, "fs"},       {-1.0f, 640, 80, 27.5f, 3520.0f, "fs"},
        {NAN, -1, -1, 27.5f, 3520.0f, "fs"},        {INFINITY, 640, 80, 27.5f, 3520.0f, "fs"},
        {1e30f, -1, -1, 27.5f, 3520.0f, "fs"},      {1e30f, 640, -1, 27.5f, 3520.0f, "fs"},
        {0.5f, 640, 80, 27.5f, 3520.0f, "fs"},      {16000.0f, 8, -1, 27.5f, 3520.0f, "winlen"},
        {200.0f, -1, -1, 27.5f, 3520.0f, "fs"},     {16000.0f, -1, 0, 27.5f, 3520.0f, "timestep"},
        {199.0f, 9, -1, 27.5f, 3520.0f, "fs"},      {16000.0f, -1, -1, 0.0f, 3520.0f, "f0_min"},
        {16000.0f, -1, -1, NAN, 3520.0f, "f0_min"}, {16000.0f, -1, -1, 27.5f, -INFINITY, "f0_max"},
        {16000.0f, -1, -1, 400.0f, 300.0f, "f0_min"}, {16000.0f, -1, -1, 300.0f, 300.0f, "f0_min"},
        {16000.0f, 8193, 1, 27.5f, 3520.0f, "timestep"},
    };
    // Rates too low or too high for the default window or hop blame fs even when the other size is
    // given. For example, 199 Hz with winlen 9 leaves a 0-sample default hop. At 0.5 Hz fs fails
    // even with both sizes given, and winlen 8193 with hop 1 breaks the winlen² / timestep bound
    // and blames timestep.
    for (const Case& c : cases) {
        F0Params p{{c.fs, c.winlen, c.hop, true, 0, 0}, c.f0_min, c.f0_max};
        F0Estimator e;
        try {
            e.configure(p);
            ADD_FAILURE() << c.field;
        } catch (const std::invalid_argument& ex) {
            // rfind(field, 0) == 0 holds only when the message starts with the field name.
            EXPECT_EQ(std::string(ex.what()).rfind(c.field, 0), 0u) << ex.what();
        }
        // A refused call leaves winlen as given and creates no analyser.
        EXPECT_EQ(p.winlen, c.winlen);  // nothing written back
        EXPECT_EQ(e.analyser, nullptr);
    }
}

TEST(F0Estimator, EachFrameAppendsTimeF0AndVoicing) {
    F0Params p = defaults(16000.0f);
    F0Estimator e;
    e.configure(p);
    FloatRing x;
    harmonic_ring(x, 16000.0f, 4000, 150.0);
    e.process(x);
    // The 319-sample pre-pad plus 4000 samples, with one frame per 80-sample hop once 640 are
    // available, gives 1 + 3679 / 80 = 46 frames.
    const size_t frames = 1 + (319 + 4000 - 640) / 80;
    ASSERT_EQ(e.frame_times.size(), frames);
    ASSERT_EQ(e.f0_values.size(), frames);
    ASSERT_EQ(e.voicing_values.size(), frames);
    for (size_t j = 0; j < frames; ++j) {
        EXPECT_EQ(e.frame_times[j], static_cast<float>(j * 80) / 16000.0f);
        EXPECT_GE(e.voicing_values[j], 0.0f);
        EXPECT_LE(e.voicing_values[j], 1.0f);
    }
    // Frame 23, well inside the signal, must come within 1% of 150 Hz.
    EXPECT_NEAR(e.f0_values[frames / 2], 150.0f, 1.5f);
    // A second process call continues the stream.
    e.process(x);
    // The pre-pad counts only once: 1 + (319 + 8000 - 640) / 80 = 96 frames, with times still j ×
    // 80 / 16000.
    EXPECT_EQ(e.frame_times.size(), 1 + (319 + 8000 - 640) / 80);
    EXPECT_EQ(e.frame_times.back(), static_cast<float>((e.frame_times.size() - 1) * 80) / 16000.0f);
}

TEST(F0Estimator, ConfigureAgainStartsANewStream) {
    F0Params p = defaults(16000.0f);
    F0Estimator e;
    e.configure(p);
    FloatRing x;
    harmonic_ring(x, 16000.0f, 2000, 150.0);
    e.process(x);
    ASSERT_FALSE(e.f0_values.empty());
    F0Params q = defaults(16000.0f);
    q.winlen = 400;
    // winlen 400 gives a pre-pad of 199 and an fft_size of 1024. The earlier results and the
    // analyser's history are cleared.
    e.configure(q);
    EXPECT_TRUE(e.frame_times.empty() && e.f0_values.empty() && e.voicing_values.empty());
    EXPECT_EQ(e.analyser->history.count, 0);
    EXPECT_EQ(e.fft_size, 1024);
    e.process(x);
    // The frames are counted afresh: 1 + (199 + 2000 - 400) / 80 = 23.
    EXPECT_EQ(e.frame_times.size(), static_cast<size_t>(1 + (199 + 2000 - 400) / 80));
}
