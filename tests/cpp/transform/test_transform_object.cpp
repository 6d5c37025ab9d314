/*
 * Checks the Transform object and its dumping hook. A fresh Transform starts with sentinel sizes
 * (-1 or 0), null analysers and empty buffers until setup fills them. A DumpingTransform appends
 * one feature record per accepted on_features call to a raw float file. The virtual flush reached
 * through the OLAFramer base must give the same output as the base flush called directly. The
 * helpers make per-process temp paths, read a file back as floats, and load a FloatBuffer from a
 * vector. The streaming test relies on transform_test::run driving frames through on_frame.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "speech/transform/append_floats_to_file.h"
#include "speech/transform/dumping_transform.h"
#include "transform_test_signals.h"

namespace {

// The process id in the name keeps concurrent test binaries apart. Callers remove the file before
// and after use, because the dump appends rather than truncates.
std::string temp_path(const char* tag) {
    return ::testing::TempDir() + "transform_" + tag + "_" + std::to_string(::getpid()) + ".f32";
}

// Reads the whole file as bytes and copies them into native floats. Trailing bytes short of a
// whole float are dropped, and a missing or empty file yields an empty vector, with the copy
// skipped when there is nothing to copy.
std::vector<float> read_floats(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<float> v(bytes.size() / sizeof(float));
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

// Resets the buffer with the vector's size, then appends one value at a time, so len ends equal to
// v.size().
void fill(FloatBuffer& b, std::vector<float> v) {
    b.reset(static_cast<int32_t>(v.size()));
    for (float x : v) b.append(&x, 1);
}

// Counts the frames the engine hands to the hook.
class CountingDumpTransform : public DumpingTransform {
public:
    // Incremented before delegating, so it counts every frame handed to the hook, including those
    // for which the base writes no record.
    int frames = 0;
    void on_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& flags, int64_t counter) override {
        ++frames;
        // Forwarding keeps the base behaviour, so records_written still reflects only what the
        // base decided to write.
        DumpingTransform::on_frame(frame, processed, flags, counter);
    }
};

}  // namespace

// Pins the unset state: -1 for sizes and rates that setup derives, 0 for counters and
// accumulators, and the neutral factor 1 for esf and psf.
TEST(TransformObject, ConstructionDefaults) {
    Transform t;
    EXPECT_EQ(t.verbose, 0);
    EXPECT_EQ(t.frame_fft_size, 0);
    EXPECT_EQ(t.inner_len, -1);
    EXPECT_EQ(t.inner_fft_size, 0);
    EXPECT_EQ(t.inner_offset, -1);
    EXPECT_EQ(t.max_lag, -1);
    EXPECT_EQ(t.analysis_fft_size, -1);
    EXPECT_EQ(t.analysis_offset, -1);
    EXPECT_EQ(t.bins_per_hz, -1.0f);
    EXPECT_EQ(t.pitch_analyser, nullptr);
    EXPECT_EQ(t.envelope_estimator, nullptr);
    EXPECT_EQ(t.esf, 1.0f);
    EXPECT_TRUE(t.esp);
    EXPECT_EQ(t.constant_f0, 0.0f);
    EXPECT_EQ(t.sinc.half_width, -1);
    EXPECT_EQ(t.sinc.rolloff, -1.0f);
    EXPECT_EQ(t.sinc.table, nullptr);
    EXPECT_EQ(t.psf_limit, -1.0f);
    EXPECT_EQ(t.psf, 1.0f);
    EXPECT_EQ(t.ps_lowpass_slope, -0.02f);
    EXPECT_FALSE(t.psf_curve.has_values());
    EXPECT_EQ(t.set_f0, -1.0f);
    EXPECT_FALSE(t.set_f0_curve.has_values());
    EXPECT_EQ(t.tsf, 0.0f);
    EXPECT_EQ(t.stretch_acc, 0.0f);
    EXPECT_EQ(t.frames_needed, -1);
    EXPECT_EQ(t.ts_bdt_frames, -1);
    EXPECT_EQ(t.ts_bdt_cap, -1);
    EXPECT_EQ(t.ts_ffb, 0.0f);
    EXPECT_TRUE(t.first_call);
    EXPECT_EQ(t.start_pos, 0);
    EXPECT_EQ(t.fifo.max_frames, -1);
    EXPECT_EQ(t.fifo.max_frame_len, -1);
    EXPECT_EQ(t.fifo.frame_count(), 0);
    EXPECT_FALSE(t.tsf_curve.has_values());
    EXPECT_EQ(t.hf_limit_width, -1.0f);
    EXPECT_EQ(t.lag_failures, 0);
    EXPECT_EQ(t.lag_frames, 0);
    EXPECT_TRUE(t.eq);
    EXPECT_EQ(t.phase_rand_transition_low, 3000.0f);
    EXPECT_EQ(t.phase_rand_transition_high, 6000.0f);
    EXPECT_EQ(t.phase_rand_std, -1.0f);
    EXPECT_EQ(t.fs, -1.0f);
    EXPECT_EQ(t.hop, -1);
    // Every working buffer stays unallocated until setup: zero capacity, zero length and a null
    // data pointer.
    for (const FloatBuffer* b : {&t.analysis_frame, &t.analysis_window, &t.window_response, &t.envelope, &t.resampled,
                                 &t.psf_times, &t.psf_values, &t.set_f0_times, &t.set_f0_values, &t.fifo_frame,
                                 &t.time_map, &t.tsf_values, &t.segment, &t.out_segment, &t.lag_reference,
                                 &t.correlation}) {
        EXPECT_EQ(b->capacity, 0);
        EXPECT_EQ(b->len, 0);
        EXPECT_EQ(b->data, nullptr);
    }
    EXPECT_EQ(t.spectrum.capacity, 0);
    EXPECT_EQ(t.analysis_spectrum.capacity, 0);
}

// a draws once before c is built, yet b and c must still produce the same sequence. So each
// instance's normal source starts from the same seed and is unaffected by draws on another
// instance.
TEST(TransformObject, RandomSourceStartsFromTheFixedSeed) {
    Transform a, b;
    a.normal.next();
    Transform c;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b.normal.next(), c.normal.next());
}

TEST(TransformObject, DumpingTransformStartsWithoutPath) {
    DumpingTransform d;
    EXPECT_EQ(d.records_written, 0);
    EXPECT_TRUE(d.dump_path.empty());
}

// A record is the reference, then the previous segment, then the correlation, then the lag as one
// float. With two-sample ref and prev and a four-sample correlation that is 2 + 2 + 4 + 1 = 9
// floats, so two records give the 18 checked below.
TEST(TransformObject, FeatureRecordLayout) {
    const std::string path = temp_path("record");
    std::remove(path.c_str());
    DumpingTransform d;
    FloatBuffer ref, prev, corr, empty;
    fill(ref, {1.0f, 2.0f});
    fill(prev, {3.0f, 4.0f});
    fill(corr, {5.0f, 6.0f, 7.0f, 8.0f});

    d.on_features(ref, prev, corr, 0.25f);  // no path: nothing happens
    EXPECT_EQ(d.records_written, 0);

    d.dump_path = path;
    d.on_features(ref, prev, empty, 0.25f);  // empty correlation: skipped
    EXPECT_EQ(d.records_written, 0);
    EXPECT_TRUE(read_floats(path).empty());

    d.on_features(ref, prev, corr, 0.25f);
    d.on_features(prev, ref, corr, -1.5f);  // appended, never truncated
    // The second record swaps ref and prev, which shows that the first argument is written first.
    EXPECT_EQ(d.records_written, 2);
    EXPECT_EQ(read_floats(path), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 0.25f, 3, 4, 1, 2, 5, 6, 7, 8, -1.5f}));
    std::remove(path.c_str());
}

// A failed open is not reflected in the counter. records_written counts calls that pass the path
// and empty-correlation checks, whether or not the bytes reach disk.
TEST(TransformObject, UnwritablePathStillCountsRecords) {
    DumpingTransform d;
    d.dump_path = ::testing::TempDir() + "no_such_directory/features.f32";
    FloatBuffer ref, corr;
    fill(ref, {1.0f});
    fill(corr, {2.0f});
    d.on_features(ref, ref, corr, 0.0f);
    EXPECT_EQ(d.records_written, 1);
}

// The file holds the floats' bytes exactly as stored in memory, four per float, with no header or
// separator, so two floats give eight bytes.
TEST(TransformObject, AppendFloatsWritesRawBytes) {
    const std::string path = temp_path("raw");
    std::remove(path.c_str());
    FloatBuffer v;
    fill(v, {1.0f, -2.5f});
    append_floats_to_file(path, v);
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x20, 0xc0}));
    std::remove(path.c_str());
}

// The expected count, one record fewer than the frames seen, is what ties on_features to on_frame
// in the engine's frame loop.
TEST(TransformObject, DumpHasOneRecordPerFrameButTheFirst) {
    const std::string path = temp_path("stream");
    std::remove(path.c_str());
    const float fs = 16000.0f;
    CountingDumpTransform d;
    d.dump_path = path;
    transform_test::run(transform_test::voiced(fs, 3200, 120, 140), fs, {}, {}, 0, &d);
    ASSERT_GT(d.frames, 10);
    EXPECT_EQ(d.records_written, d.frames - 1);
    // The record length follows the layout above: inner_len for each of the two segments,
    // inner_fft_size for the correlation, and one lag. At 16 kHz defaults that is 2 × 320 + 512 +
    // 1 = 1153 floats.
    const int32_t record = 2 * d.inner_len + d.inner_fft_size + 1;
    const std::vector<float> file = read_floats(path);
    ASSERT_EQ(file.size(), static_cast<size_t>(record) * static_cast<size_t>(d.records_written));
    // Each record ends with the lag, which stays within the search range.
    for (int r = 0; r < d.records_written; ++r) {
        // The last float of record r sits at index (r + 1) × record − 1. Its magnitude must not
        // exceed max_lag, which is 160 at these defaults.
        const float lag = file[static_cast<size_t>((r + 1) * record - 1)];
        EXPECT_LE(std::fabs(lag), static_cast<float>(d.max_lag)) << r;
    }
    std::remove(path.c_str());
}

// Runs the same input twice. The first pass flushes through an OLAFramer reference, dispatching to
// Transform::flush. The second calls the base OLAFramer::flush by qualification. Equal output
// means the override must not change what flush produces.
TEST(TransformObject, FlushIsTheEngineFlush) {
    const float fs = 16000.0f;
    const std::vector<float> x = transform_test::voiced(fs, 4000, 150, 150);
    std::vector<float> results[2];
    for (int k = 0; k < 2; ++k) {
        TransformParams params(fs);
        Transform t;
        t.setup(params);
        // A ratio other than 1 makes the frames do real work before the two flushes are compared.
        t.psf = 1.3f;
        FloatRing in, out;
        // The input ring holds exactly the 4000 samples, and the output ring has room for one
        // more.
        in.reset(4000);
        in.write(x.data(), 4000);
        out.reset(4001);
        t.process(in, out);
        if (k == 0) {
            OLAFramer& engine = t;
            engine.flush(out);  // virtual: Transform::flush
        } else {
            t.OLAFramer::flush(out);
        }
        for (int32_t i = 0; i < out.count; ++i) results[k].push_back(out.at(i));
    }
    // process and flush together return as many samples as went in.
    ASSERT_EQ(results[0].size(), 4000u);
    EXPECT_EQ(results[0], results[1]);
}
