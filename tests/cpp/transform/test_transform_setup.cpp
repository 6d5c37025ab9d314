/*
 * Checks Transform::setup. The tests cover the sizes it derives from TransformParams (hop, inner
 * segment, lag range, frame and FFT sizes, frame queue), the buffers, analysers, tables and cached
 * FFT plans it prepares, and the std::invalid_argument messages it raises for settings outside its
 * bounds. setup also writes derived values back into the params record, such as winlen, timestep
 * and the start and end offsets, which several tests read after the call. The refusal tests
 * compare the full message text. Its leading option name tells the caller which setting to change,
 * and for queue sizes it depends on which sizes the caller gave and which were derived from a
 * stretch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "fft/fft.h"
#include "speech/pitch/pitch_analyser.h"
#include "speech/spectral/envelope_estimator.h"
#include "speech/transform/transform.h"

namespace {

// n & (n − 1) clears the lowest set bit, so it is zero only when a single bit is set. n > 0
// excludes zero and negatives.
bool is_pow2(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// what() of the std::invalid_argument that the set-up raises, "(accepted)" otherwise.
std::string setup_refusal(TransformParams& p) {
    Transform t;
    try {
        t.setup(p);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(accepted)";
}

// A value of -1 for timestep or winlen_inner leaves that size for setup to derive from fs.
struct Config {
    float fs;
    int32_t timestep;
    int32_t winlen_inner;
    float psf_max;
};

}  // namespace

// Covers rates from 1000 Hz, the lowest accepted, upward, ratio limits from 0.5 to 3, and a
// 2-sample inner segment with a 1-sample hop, checking each invariant below.
TEST(TransformSetup, SizesMeetTheFrameProcessingNeeds) {
    const Config configs[] = {{16000.0f, -1, -1, 2.0f},   {8000.0f, -1, -1, 2.0f},  {22050.0f, -1, -1, 2.0f},
                              {44100.0f, -1, -1, 2.0f},   {48000.0f, -1, -1, 1.0f}, {16000.0f, 40, 100, 3.0f},
                              {16000.0f, 200, -1, 0.5f},  {16000.0f, 1, 2, 2.0f},   {1000.0f, -1, -1, 2.0f}};
    for (const Config& c : configs) {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz, timestep " << c.timestep << ", winlen_inner " << c.winlen_inner
                                        << ", psf_max " << c.psf_max);
        TransformParams p(c.fs);
        p.timestep = c.timestep;
        p.winlen_inner = c.winlen_inner;
        p.psf_max = c.psf_max;
        Transform t;
        t.setup(p);
        const int32_t wl = t.window.len;
        const int32_t w2 = t.inner_len;
        const int32_t a = t.analysis_window.len;
        // setup writes the frame length and the hop it chose back into the params record.
        EXPECT_EQ(p.winlen, wl);
        EXPECT_EQ(p.timestep, t.hop);
        if (c.timestep > 0) {
            EXPECT_EQ(t.hop, c.timestep);
        }
        if (c.winlen_inner > 0) {
            EXPECT_EQ(w2, c.winlen_inner);
        }
        // The hop never exceeds the inner segment.
        EXPECT_LE(t.hop, w2);
        EXPECT_TRUE(is_pow2(t.frame_fft_size) && t.frame_fft_size >= wl);
        // The inner segment starts at least a hop and a lag range into the frame and ends inside
        // it.
        EXPECT_GE(t.inner_offset, t.hop);
        EXPECT_GE(t.inner_offset, t.max_lag);
        EXPECT_LE(t.inner_offset + w2, wl);
        // A circular correlation of the segment over lags up to max_lag needs at least w2 +
        // max_lag points to avoid wrap-around, and the FFT also needs a power of two.
        EXPECT_TRUE(is_pow2(t.inner_fft_size) && t.inner_fft_size >= w2 + t.max_lag);
        EXPECT_GE(t.max_lag, 1);
        // Keeping max_lag below half the FFT size keeps positive and negative lags in separate
        // halves of the correlation.
        EXPECT_LT(t.max_lag, t.inner_fft_size / 2);
        EXPECT_GE(t.analysis_offset, 0);
        EXPECT_LE(t.analysis_offset + a, wl);
        EXPECT_TRUE(is_pow2(t.analysis_fft_size) && t.analysis_fft_size >= a);
        // The segment and the lag range, read back at the largest ratio about
        // the segment's centre, stay inside the frame with every tap.
        const double centre = w2 / 2 + t.inner_offset;
        // Worked at 16 kHz defaults: centre = 160 + 483 = 643, extent = 160 + max(160, 80) = 320,
        // ratio 2. Then 643 − 640 − 2 = 1 ≥ 0 and 643 + 640 + 2 = 1285 < 1287.
        const double extent = w2 / 2 + std::max(t.max_lag, t.hop);
        const double ratio = std::max(static_cast<double>(t.psf_limit), 1.0);
        EXPECT_GE(centre - ratio * extent - 2.0, 0.0);
        EXPECT_LT(centre + ratio * extent + 2.0, static_cast<double>(wl));
    }
}

// At 16 kHz the defaults are a 5 ms hop (80), a 20 ms inner segment (320) and a 10 ms lag range
// (160). With no stretch settings, no backlog frames are queued and both offsets stay 0.
TEST(TransformSetup, DefaultsAt16kHz) {
    TransformParams p(16000.0f);
    Transform t;
    t.setup(p);
    EXPECT_EQ(t.hop, 80);
    EXPECT_EQ(t.inner_len, 320);
    EXPECT_EQ(t.max_lag, 160);
    EXPECT_EQ(t.inner_fft_size, 512);
    EXPECT_EQ(t.analysis_window.len, 640);
    EXPECT_EQ(t.analysis_fft_size, 2048);
    // The frame is 2 × (ceil(ratio × extent) + 3) + 1 with extent = 320 / 2 + 160 = 320 and ratio
    // 2, so 2 × 643 + 1 = 1287. Both FFT sizes are the smallest powers of two above 480 and 1287.
    EXPECT_EQ(t.window.len, 1287);
    EXPECT_EQ(t.frame_fft_size, 2048);
    // An offset of 643 − 160 = 483 puts the segment's centre, 483 + 160, at 1287 / 2 = 643.
    EXPECT_EQ(t.inner_offset, 1287 / 2 - 160);
    EXPECT_EQ(t.psf_limit, 2.0f);
    // The default stretch settings need no frames held back in the queue.
    EXPECT_EQ(t.frames_needed, 0);
    EXPECT_EQ(p.start_offset, 0);
    EXPECT_EQ(p.end_offset, 0);
    EXPECT_GT(t.hf_limit_width, 0.0f);
}

// At 22.05 kHz, spectra hold N / 2 + 1 bins for real FFTs of size N. The scratch buffers span the
// frame, and the segment buffers span inner_len.
TEST(TransformSetup, BuffersAnalysersAndTablesAreReady) {
    TransformParams p(22050.0f);
    Transform t;
    t.setup(p);
    const int32_t wl = t.window.len, w2 = t.inner_len, n_an = t.analysis_fft_size;
    EXPECT_GE(t.spectrum.capacity, std::max(t.frame_fft_size, t.inner_fft_size) / 2 + 1);
    EXPECT_EQ(t.analysis_spectrum.capacity, n_an / 2 + 1);
    EXPECT_EQ(t.envelope.capacity, n_an / 2 + 1);
    EXPECT_EQ(t.correlation.capacity, t.inner_fft_size);
    EXPECT_EQ(t.fifo_frame.len, wl);
    // fifo_frame must start all zero, not merely allocated.
    for (int32_t i = 0; i < wl; ++i) ASSERT_EQ(t.fifo_frame.data[i], 0.0f);
    EXPECT_EQ(t.resampled.len, wl);
    EXPECT_EQ(t.analysis_frame.len, t.analysis_window.len);
    for (const FloatBuffer* b : {&t.segment, &t.out_segment, &t.lag_reference}) EXPECT_EQ(b->len, w2);
    float sum = 0.0f;
    for (int32_t i = 0; i < t.analysis_window.len; ++i) sum += t.analysis_window.data[i];
    // The analysis window is normalised to unit sum, to float rounding.
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    // window_response holds 4N + 1 points, N being the analysis FFT size, and its first point is
    // zero.
    EXPECT_EQ(t.window_response.len, 4 * n_an + 1);
    EXPECT_NEAR(t.window_response.data[0], 0.0f, 1e-4f);
    // Compared exactly, so setup must compute 8N / fs in float the same way.
    EXPECT_EQ(t.bins_per_hz, static_cast<float>(8 * n_an) / 22050.0f);
    ASSERT_NE(t.pitch_analyser, nullptr);
    EXPECT_EQ(t.pitch_analyser->fft_size, n_an);
    // These bounds come from params whose f0 settings were left as constructed.
    EXPECT_EQ(t.pitch_analyser->f0_min, 27.5f);
    EXPECT_EQ(t.pitch_analyser->f0_max, 3520.0f);
    ASSERT_NE(t.envelope_estimator, nullptr);
    EXPECT_EQ(t.envelope_estimator->fft_size, n_an);
    EXPECT_EQ(t.bands.window.len, w2);
    EXPECT_EQ(t.bands.input_spectrum.len, t.inner_fft_size / 2 + 1);
    // The sinc interpolator reaches 5 taps on each side.
    EXPECT_EQ(t.sinc.half_width, 5);
    EXPECT_GT(t.sinc.n, 0);
    EXPECT_EQ(t.fifo.max_frame_len, wl);
    // max_frames is at least frames_needed + 2, and the queue's sample store holds max_frames full
    // frames.
    EXPECT_GE(t.fifo.max_frames, t.frames_needed + 2);
    EXPECT_EQ(t.fifo.samples.capacity, t.fifo.max_frames * wl);
    EXPECT_EQ(t.ts_bdt_cap, t.fifo.max_frames);
    // Every plan the frames need is already cached.
    for (int32_t n : {t.frame_fft_size, t.inner_fft_size, n_an, n_an / 4}) {
        std::lock_guard<std::mutex> guard(tarnwell::fft_forward_single.mutex);
        EXPECT_EQ(tarnwell::fft_forward_single.plans.count(n), 1u) << n;
    }
    for (int32_t n : {t.frame_fft_size, t.inner_fft_size, n_an / 4}) {
        std::lock_guard<std::mutex> guard(tarnwell::fft_backward_single.mutex);
        EXPECT_EQ(tarnwell::fft_backward_single.plans.count(n), 1u) << n;
    }
}

// Equality is exact in the symmetry check, so mirrored window values must come out bit-identical.
TEST(TransformSetup, WindowIsZeroOutsideTheInnerSegment) {
    TransformParams p(16000.0f);
    Transform t;
    t.setup(p);
    for (int32_t i = 0; i < t.window.len; ++i) {
        const bool inside = i >= t.inner_offset && i < t.inner_offset + t.inner_len;
        if (inside) {
            EXPECT_GT(t.window.data[i], 0.0f) << i;
        } else {
            EXPECT_EQ(t.window.data[i], 0.0f) << i;
        }
    }
    // Symmetric about the segment's centre.
    for (int32_t i = 0; i < t.inner_len; ++i)
        EXPECT_EQ(t.window.data[t.inner_offset + i], t.window.data[t.inner_offset + t.inner_len - 1 - i]);
}

// Worked for the first case: 0.1 s at the 80-sample hop is 1600 samples, or 20 hops, so
// frames_needed is 20. With ts_skip_start, both offsets are 1600, and without it they are 0.
// 0.0123 s is 196.8 samples, which rounds up to 3 hops, so the offset is 3 × 80 = 240.
TEST(TransformSetup, QueueLatencyAndOffsets) {
    struct Case { float ts_bdi, ts_bdm; bool skip_start; int32_t frames_needed, offset; };
    const Case cases[] = {{0.1f, 1.0f, true, 20, 1600},
                          {0.1f, 1.0f, false, 20, 0},
                          {0.0f, 2.0f, true, 0, 0},
                          {0.0123f, 0.0f, true, 3, 240}};
    for (const Case& c : cases) {
        TransformParams p(16000.0f);
        p.ts_bdi = c.ts_bdi;
        p.ts_bdm = c.ts_bdm;
        p.ts_skip_start = c.skip_start;
        Transform t;
        t.setup(p);
        EXPECT_EQ(t.frames_needed, c.frames_needed) << c.ts_bdi;
        EXPECT_EQ(p.start_offset, c.offset) << c.ts_bdi;
        EXPECT_EQ(p.end_offset, c.offset) << c.ts_bdi;
        // 200 is the number of 5 ms hops per second. growth is at least 1 even when ts_bdm is 0,
        // so the first case gets 20 + 200 + 1 = 221 frames.
        const int32_t growth = std::max(static_cast<int32_t>(std::ceil(c.ts_bdm * 200.0f)), 1);
        EXPECT_EQ(t.fifo.max_frames, c.frames_needed + growth + 1) << c.ts_bdm;
    }
}

// Linear interpolation between (0, 1) and (1, 1.5) gives 1.25 at 0.5.
TEST(TransformSetup, CurvesAreReadFromTheRecord) {
    TransformParams p(16000.0f);
    p.psfs_ts.reset(2);
    p.psfs_vs.reset(2);
    const float ts[] = {0.0f, 1.0f}, vs[] = {1.0f, 1.5f};
    p.psfs_ts.append(ts, 2);
    p.psfs_vs.append(vs, 2);
    Transform t;
    t.setup(p);
    ASSERT_TRUE(t.psf_curve.has_values());
    EXPECT_NEAR(t.psf_curve.value_at(0.5), 1.25f, 1e-6f);
}

// Covers a 500 Hz rate below the 1000 Hz floor, an inner segment of 50 below the 80-sample hop,
// and f0 pairs that are empty or inverted. Those pairs are reported under f0_min even when only
// f0_max was edited.
TEST(TransformSetup, RefusesImpossibleSettings) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* option; std::function<void(TransformParams&)> edit; };
    const Case cases[] = {
        {"fs", [](TransformParams& p) { p.fs = 0.0f; }},
        {"fs", [](TransformParams& p) { p.fs = 500.0f; }},
        {"fs", [nan](TransformParams& p) { p.fs = nan; }},
        {"fs", [](TransformParams& p) { p.fs = 1.0e9f; }},
        {"timestep", [](TransformParams& p) { p.timestep = 0; }},
        {"timestep", [](TransformParams& p) { p.timestep = 1 << 20; }},
        {"winlen_inner", [](TransformParams& p) { p.winlen_inner = 1; }},
        {"winlen_inner", [](TransformParams& p) { p.winlen_inner = 50; }},  // below the 80-sample hop
        {"winlen_inner", [](TransformParams& p) { p.winlen_inner = 1 << 30; }},
        {"psf_max", [](TransformParams& p) { p.psf_max = 0.0f; }},
        {"psf_max", [](TransformParams& p) { p.psf_max = -2.0f; }},
        {"psf_max", [nan](TransformParams& p) { p.psf_max = nan; }},
        {"psf_max", [inf](TransformParams& p) { p.psf_max = inf; }},
        {"psf_max", [](TransformParams& p) { p.psf_max = 1.0e5f; }},
        {"ts_bdi", [](TransformParams& p) { p.ts_bdi = -0.1f; }},
        {"ts_bdi", [nan](TransformParams& p) { p.ts_bdi = nan; }},
        {"ts_bdi", [](TransformParams& p) { p.ts_bdi = 1.0e6f; }},
        {"ts_bdm", [](TransformParams& p) { p.ts_bdm = -1.0f; }},
        {"ts_bdm", [inf](TransformParams& p) { p.ts_bdm = inf; }},
        {"ts_bdm", [](TransformParams& p) { p.ts_bdm = 1.0e4f; }},
        {"f0_min", [](TransformParams& p) { p.f0_min = 0.0f; }},
        {"f0_min", [](TransformParams& p) { p.f0_max = 20.0f; }},  // below the default f0_min
        {"f0_min", [](TransformParams& p) { p.f0_min = p.f0_max = 200.0f; }},
    };
    // A fresh params record per case, so one edit never leaks into the next.
    for (const Case& c : cases) {
        TransformParams p(16000.0f);
        c.edit(p);
        Transform t;
        try {
            t.setup(p);
            ADD_FAILURE() << "accepted a bad " << c.option;
        } catch (const std::invalid_argument& e) {
            // rfind with position 0 is a prefix test: the message must begin with the option's
            // name.
            EXPECT_EQ(std::string(e.what()).rfind(c.option, 0), 0u) << c.option << ": " << e.what();
        }
    }
}

namespace {

struct SizeCase {
    float fs;
    int32_t timestep;
    int32_t winlen_inner;
    float psf_max;
    float psfs_largest;  // 0: no psfs curve
};

// The two-point curve rises from 1 to psfs_largest, so its largest ratio is psfs_largest. Sizes of
// -1 keep the defaults.
void apply(const SizeCase& c, TransformParams& p) {
    p.timestep = c.timestep;
    p.winlen_inner = c.winlen_inner;
    p.psf_max = c.psf_max;
    if (c.psfs_largest > 0.0f) {
        const float ts[] = {0.0f, 1.0f}, vs[] = {1.0f, c.psfs_largest};
        p.psfs_ts.reset(2);
        p.psfs_vs.reset(2);
        p.psfs_ts.append(ts, 2);
        p.psfs_vs.append(vs, 2);
    }
}

}  // namespace

// Every message is compared whole. The bounds are: rate 1000 to 768000 Hz, hop up to 8192, inner
// segment up to 16384, ratios up to 16, frame up to 131072 samples, and frame^2 / hop up to 2^26.
TEST(TransformSetup, SizesBeyondTheBoundsAreRefusedWithTheirText) {
    const std::string rate = "fs: the transform needs a sample rate between 1000 Hz and 768000 Hz.";
    const std::string hop = "timestep: the hop must be at most 8192 samples.";
    const std::string inner = "winlen_inner: the inner segment must be at most 16384 samples.";
    const std::string ratio = "psf_max: the pitch ratio limit must be at most 16.";
    const std::string curve = "psfs: the pitch ratios must be at most 16.";
    const std::string frame =
        "psf_max: the frame for this pitch ratio limit would exceed 131072 samples; lower psf_max, winlen_inner or "
        "timestep.";
    const std::string curve_frame =
        "psfs: the frame for the curve's largest pitch ratio would exceed 131072 samples; lower the ratios, "
        "winlen_inner or timestep.";
    const std::string flush =
        "timestep: the hop is too short for the frame (frame^2 / hop must not exceed 2^26 samples); raise timestep or "
        "lower psf_max, psfs or winlen_inner.";
    // The next float after 16 shows that the ratio bound is inclusive. A ratio limit beyond 16 is
    // named as psf_max even when a curve is also set.
    const float above16 = std::nextafter(16.0f, 17.0f);
    // The flush bound is frame^2 / hop ≤ 2^26 = 67108864. A 16645-sample frame gives about 69.3
    // million at hop 4 but 55.4 million at hop 5. A 131015-sample frame gives about 67.31 million
    // at hop 255.
    struct Case { SizeCase size; const std::string& text; };
    const Case cases[] = {
        {{768001.0f, -1, -1, 2.0f, 0.0f}, rate},
        {{1.0e9f, 100, 400, 2.0f, 0.0f}, rate},
        {{16000.0f, 8193, 16384, 2.0f, 0.0f}, hop},
        {{16000.0f, 8193, -1, 2.0f, 0.0f}, hop},
        {{16000.0f, -1, 16385, 2.0f, 0.0f}, inner},
        {{16000.0f, -1, -1, above16, 0.0f}, ratio},
        {{16000.0f, -1, -1, 1000.0f, 0.0f}, ratio},
        {{16000.0f, -1, -1, 2.0f, above16}, curve},     // the curve beyond psf_max
        {{16000.0f, -1, -1, 20.0f, 20.0f}, curve},      // psf_max taken from the curve
        {{16000.0f, -1, -1, 1000.0f, 20.0f}, ratio},
        {{16000.0f, -1, 7872, 16.0f, 0.0f}, frame},     // 2 x (ceil(16 x 4096) + 3) + 1 samples
        {{16000.0f, -1, 7872, 2.0f, 16.0f}, curve_frame},
        {{192000.0f, -1, 16384, 8.0f, 0.0f}, frame},
        {{16000.0f, 4, 8000, 2.0f, 0.0f}, flush},       // frame 16645: 16645^2 / 4 > 2^26
        {{16000.0f, 1, -1, 16.0f, 0.0f}, flush},
        {{16000.0f, 255, 7678, 16.0f, 0.0f}, flush},    // frame 131015 needs a hop of 256
    };
    for (const Case& c : cases) {
        const SizeCase& s = c.size;
        SCOPED_TRACE(testing::Message() << s.fs << " Hz, timestep " << s.timestep << ", winlen_inner "
                                        << s.winlen_inner << ", psf_max " << s.psf_max << ", psfs " << s.psfs_largest);
        TransformParams p(s.fs);
        apply(s, p);
        Transform t;
        try {
            t.setup(p);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.text);
        }
    }
}

// Each bound is inclusive. A 131045-sample frame at hop 256 gives about 67.08 million, just under
// 2^26.
TEST(TransformSetup, TheBoundsThemselvesAreAccepted) {
    const SizeCase cases[] = {
        {768000.0f, -1, -1, 2.0f, 0.0f},
        {1000.0f, -1, -1, 2.0f, 0.0f},
        {16000.0f, 8192, -1, 2.0f, 0.0f},
        {16000.0f, 8192, 16384, 2.0f, 0.0f},
        {16000.0f, -1, 16384, 2.0f, 0.0f},
        {16000.0f, -1, -1, 16.0f, 0.0f},
        {16000.0f, -1, -1, 2.0f, 16.0f},
        {192000.0f, -1, -1, 16.0f, 0.0f},  // the default segments at a high rate, four octaves up
        {16000.0f, 256, 7678, 16.0f, 0.0f},  // the longest frame, 131045 samples, at its shortest hop
        {16000.0f, 5, 8000, 2.0f, 0.0f},    // frame 16645 at the shortest hop it allows
        {16000.0f, 2, -1, 16.0f, 0.0f},
    };
    for (const SizeCase& s : cases) {
        SCOPED_TRACE(testing::Message() << s.fs << " Hz, timestep " << s.timestep << ", winlen_inner "
                                        << s.winlen_inner << ", psf_max " << s.psf_max << ", psfs " << s.psfs_largest);
        TransformParams p(s.fs);
        apply(s, p);
        Transform t;
        EXPECT_NO_THROW(t.setup(p));
        // Whatever setup accepts stays within the frame bound.
        EXPECT_LE(t.window.len, 131072);
    }
}

// 2^22 hops of 5 ms is 4194304 × 0.005 = 20971.52 s. At 1000 Hz, 20972 s is 4194400 hops, just
// past the bound. When the sizes are not flagged as given, the message names stretch_key and
// advises splitting the input.
TEST(TransformSetup, DurationsBeyondTwoToThe22HopsAreRefusedWithTheBound) {
    const std::string tail = ": the duration is too long: it must be at most 2^22 hops (20971.52 s at the default 5 ms hop).";
    struct Case { float fs, ts_bdi, ts_bdm; const char* option; const char* derived_from; };
    const Case cases[] = {
        {16000.0f, 1.0e6f, 1.0f, "ts_bdi", nullptr},
        {16000.0f, 0.0f, 1.0e6f, "ts_bdm", nullptr},
        {1000.0f, 0.0f, 20972.0f, "ts_bdm", nullptr},
        // Sizes the caller did not give name the stretch they came from.
        {16000.0f, 1.0e6f, 1.0f, "tsf", "tsf"},
        {16000.0f, 0.0f, 1.0e6f, "tsfs", "tsfs"},
    };
    for (const Case& c : cases) {
        TransformParams p(c.fs);
        p.ts_bdi = c.ts_bdi;
        p.ts_bdm = c.ts_bdm;
        p.stretch_key = c.derived_from;
        p.ts_bdi_given = p.ts_bdm_given = c.derived_from == nullptr;
        Transform t;
        try {
            t.setup(p);
            ADD_FAILURE() << c.option;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), std::string(c.option) +
                                    (c.derived_from == nullptr
                                         ? tail
                                         : ": the time stretch needs a frame queue of more than 2^22 hops (20971.52 s "
                                           "at the default 5 ms hop); split the input into shorter calls."));
        }
    }
    // 2^22 hops of 5 ms, the bound itself, pass this test; at 16 kHz the queue
    // of 2^22 frames of 1287 samples is then beyond 2^31 samples.
    TransformParams p(16000.0f);
    // This value passes the duration check, so the refusal comes from the queue: 2^22 frames of
    // 1287 samples is about 5.4 billion samples, past 2^31.
    p.ts_bdm = 20971.52f;
    p.ts_bdm_given = true;
    Transform t;
    try {
        t.setup(p);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "ts_bdm: the queue room is too long: the frame queue would exceed 2^31 samples (8 GiB).");
    }
}

TEST(TransformSetup, QueueBeyondTwoToThe31SamplesNamesItsCause) {
    const std::string backlog = "ts_bdi: the backlog is too long: the frame queue would exceed 2^31 samples (8 GiB).";
    const std::string room = "ts_bdm: the queue room is too long: the frame queue would exceed 2^31 samples (8 GiB).";
    const std::string stretch =
        "The time stretch is too long for one call: its frame queue would exceed 2^31 samples (8 GiB); split the "
        "input into shorter calls.";
    const std::string tsf = "tsf: the time stretch needs a frame queue of more than 2^31 samples (8 GiB); split the "
                            "input into shorter calls.";
    const std::string tsfs = "tsfs: the time stretch needs a frame queue of more than 2^31 samples (8 GiB); split "
                             "the input into shorter calls.";
    const std::string extent = "tsfs: the curve reaches past the input's end and needs a frame queue of more than "
                               "2^31 samples (8 GiB); end the curve nearer the input's end: splitting the input does "
                               "not shorten the curve.";
    // A size the caller gave names itself, and the larger given part wins. Otherwise stretch_key
    // names the stretch setting, with a generic stretch message when there is no key. When
    // curve_past_input is set, a derived size gets the curve-extent message instead, since
    // splitting the input does not shorten the curve.
    struct Case {
        float ts_bdi, ts_bdm;
        bool bdi_given, bdm_given;
        const char* key;  // the stretch setting the sizes were derived from
        bool past_input;
        const std::string& text;
    };
    // At 16 kHz a frame of 1287 samples every 80: 2^31 samples are 8343 s of frames.
    const Case cases[] = {
        {9000.0f, 1.0f, true, false, nullptr, false, backlog},
        {0.0f, 9000.0f, false, true, nullptr, false, room},
        {9000.0f, 1.0f, false, false, nullptr, false, stretch},   // a long speed-up
        {0.0f, 9000.0f, false, false, nullptr, false, stretch},   // a long slow-down
        {3000.0f, 6000.0f, false, true, nullptr, false, room},    // the larger part names the cause
        {0.0f, 9000.0f, false, false, "tsf", false, tsf},         // derived from the settings named
        {9000.0f, 1.0f, false, false, "tsfs", false, tsfs},
        {0.0f, 9000.0f, false, false, "tsfs", true, extent},      // a curve far past the input's end
        {0.0f, 9000.0f, false, false, "tsf", true, extent},       // beside tsf too
        {0.0f, 9000.0f, false, true, "tsf", true, room},          // but a given size names itself
    };
    for (const Case& c : cases) {
        TransformParams p(16000.0f);
        p.ts_bdi = c.ts_bdi;
        p.ts_bdm = c.ts_bdm;
        p.ts_bdi_given = c.bdi_given;
        p.ts_bdm_given = c.bdm_given;
        p.stretch_key = c.key;
        p.curve_past_input = c.past_input;
        // setup_refusal gives back the message text, or "(accepted)", so an accepted case fails
        // with a readable mismatch.
        EXPECT_EQ(setup_refusal(p), c.text) << "ts_bdi " << c.ts_bdi << ", ts_bdm " << c.ts_bdm;
    }
}

// With no stretch, the probed queue is what setup reserves. Reserving limit − queue beside it
// totals exactly 2^31 − 1 and passes, while one more sample is refused.
TEST(TransformSetup, QueueAndTheCallersReservationShareTheLimit) {
    // The frame queue of a call with no stretch, plus what the call reserves
    // beside it (output ring and padding): 2^31 - 1 samples at most.
    TransformParams probe(16000.0f);
    Transform sized;
    sized.setup(probe);
    // Widened to 64 bits before multiplying, so the product cannot overflow int32.
    const int64_t queue = int64_t{sized.fifo.max_frames} * sized.fifo.max_frame_len;
    const int64_t limit = 2147483647;
    for (const int64_t extra : {int64_t{0}, int64_t{1}}) {
        TransformParams p(16000.0f);
        p.reserved_beside_queue = limit - queue + extra;
        Transform t;
        if (extra == 0) {
            EXPECT_NO_THROW(t.setup(p));
        } else {
            EXPECT_THROW(t.setup(p), std::invalid_argument);
            EXPECT_EQ(t.fifo.samples.capacity, 0);  // refused before the queue is reserved
        }
    }
}

TEST(TransformSetup, AQueueAndReservationPastTheLimitNameTheLargerPart) {
    // The queue fits alone but not with what the call reserves beside it. The
    // queue's larger part names the cause when the caller gave it and the
    // queue is the larger share; a backlog the caller gave beyond the
    // stretch's own is named whatever the share (the output room follows
    // from it); otherwise the stretch is named.
    const std::string all = "more than 2^31 samples (8 GiB) for its output, padding and frame queue";
    const std::string exceed = ": the frame queue, output and padding would exceed 2^31 samples (8 GiB).";
    const std::string room = "ts_bdm: the queue room is too long" + exceed;
    const std::string backlog = "ts_bdi: the backlog is too long" + exceed;
    const std::string tsf = "tsf: the time stretch needs " + all + "; split the input into shorter calls.";
    const std::string caller_backlog = "ts_bdi: the backlog is too long: with it the time stretch needs " + all +
                                       "; lower ts_bdi.";
    struct Case {
        float ts_bdi, ts_bdm;
        bool bdi_given, bdm_given, backlog_from_option;
        bool queue_larger;  // reserve less beside the queue than it holds
        const std::string& text;
    };
    const Case cases[] = {
        {0.0f, 5000.0f, false, true, false, true, room},
        {5000.0f, 1.0f, true, false, false, true, backlog},
        {0.0f, 1.0f, false, true, false, false, tsf},         // the output, not the room, is long
        {0.0f, 5000.0f, false, false, false, true, tsf},      // a room derived from the stretch
        {5000.0f, 1.0f, true, false, true, true, backlog},
        {1.0f, 1.0f, true, false, true, false, caller_backlog},
    };
    // Each case probes the queue size with its own settings, then reserves either just enough
    // beside it to pass the limit by one, or the whole limit. That makes the queue or the
    // reservation the larger share.
    const int64_t limit = 2147483647;
    for (const Case& c : cases) {
        // The same settings go to the probe and to the checked params, so the probed queue is the
        // one setup will size.
        auto params = [&c](TransformParams& p) {
            p.ts_bdi = c.ts_bdi;
            p.ts_bdm = c.ts_bdm;
            p.ts_bdi_given = c.bdi_given;
            p.ts_bdm_given = c.bdm_given;
            p.backlog_from_option = c.backlog_from_option;
            p.stretch_key = "tsf";
        };
        TransformParams probe(16000.0f);
        params(probe);
        Transform sized;
        sized.setup(probe);
        const int64_t queue = int64_t{sized.fifo.max_frames} * sized.fifo.max_frame_len;
        TransformParams p(16000.0f);
        params(p);
        // Just past the limit, the reservation below or above the queue's share.
        p.reserved_beside_queue = c.queue_larger ? limit - queue + 1 : limit;
        // Confirms the chosen split before the message is checked, so a changed queue size cannot
        // make a case test the other branch.
        ASSERT_EQ(p.reserved_beside_queue < queue, c.queue_larger) << c.text;
        EXPECT_EQ(setup_refusal(p), c.text) << "ts_bdi " << c.ts_bdi << ", ts_bdm " << c.ts_bdm;
    }
}
