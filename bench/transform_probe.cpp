// Runs the transform as import_transform does (run_transform's steps, one by
// one) on float32 samples read from a file, and reports what a call does not
// return: how many frames each of the four correction ceilings held, out of
// how many frames. Two switches change the call for comparison: --no-taper
// sets it up as if no frame lowered the envelope (the frame length and the
// untapered frame ends of a call without the edge taper), --no-ceilings lifts
// the four ceilings.
// Usage: transform_probe IN.f32 OUT.f32 FS [--no-taper] [--no-ceilings]
//        [key=value ...] [curve:NAME=v1,v2,...]
// Prints one line of JSON: frames, the four counts, the output length.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "speech/envelope_lowering.h"
#include "speech/input_level.h"
#include "speech/soft_clip.h"
#include "speech/stretch_to_rate.h"
#include "speech/transform.h"
#include "speech/transform_curve_checks.h"
#include "speech/transform_options.h"
#include "speech/transform_output_length.h"
#include "speech/transform_params.h"

namespace {

class CountingTransform : public Transform {
public:
    int64_t frames = 0;
    void on_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& flags,
                  int64_t sample_counter) override {
        ++frames;
        Transform::on_frame(frame, processed, flags, sample_counter);
    }
};

void copy_curve(const CurveMap& curves, const char* key, FloatBuffer& target) { target.copy_of(*curves.at(key)); }

int32_t times_count(const CurveMap& curves, const char* key) {
    const auto it = curves.find(key);
    return it == curves.end() || it->second == nullptr ? 0 : it->second->len;
}

}  // namespace

// The whole call, set-up included (what callgrind counts with
// --toggle-collect='*run_probe*').
__attribute__((noinline)) int run_probe(const std::vector<float>& samples, float fs, const OptionMap& options,
                                        const CurveMap& curves, bool taper, bool ceilings, const char* out_path) {
    try {
        FloatRing in, out;
        in.reset(static_cast<int32_t>(samples.size()));
        in.write(samples.data(), static_cast<int32_t>(samples.size()));
        check_transform_curves(curves);
        const int32_t n = in.count;
        TransformParams record(fs);
        read_option(options, "first_frame_at_t0", record.first_frame_at_t0);
        read_option(options, "winlen_inner", record.winlen_inner);
        read_option(options, "timestep", record.timestep);
        read_option(options, "f0_min", record.f0_min);
        read_option(options, "f0_max", record.f0_max);
        record.f0_min_given = options.count("f0_min") != 0;
        record.f0_max_given = options.count("f0_max") != 0;
        if (times_count(curves, "psfs_ts") >= 1) {
            copy_curve(curves, "psfs_ts", record.psfs_ts);
            copy_curve(curves, "psfs_vs", record.psfs_vs);
            float largest = record.psfs_vs.data[0];
            for (int32_t i = 1; i < record.psfs_vs.len; ++i) largest = std::max(largest, record.psfs_vs.data[i]);
            record.psf_max = largest;
        }
        read_option(options, "psf_max", record.psf_max);
        if (times_count(curves, "set_f0s_ts") >= 1) {
            copy_curve(curves, "set_f0s_ts", record.set_f0s_ts);
            copy_curve(curves, "set_f0s_vs", record.set_f0s_vs);
        }
        if (times_count(curves, "tsfs_ts") >= 1) {
            copy_curve(curves, "tsfs_ts", record.tsfs_ts);
            copy_curve(curves, "tsfs_vs", record.tsfs_vs);
        }
        const OutputLength length = transform_output_length(n, fs, options, curves);
        record.ts_bdi = length.ts_bdi;
        record.ts_bdm = length.ts_bdm;
        record.ts_bdi_given = options.count("ts_bdi") != 0;
        record.ts_bdm_given = options.count("ts_bdm") != 0;
        record.stretch_key = length.derived_from;
        record.curve_past_input = length.curve_past_input;
        record.backlog_from_option = length.backlog_from_option;
        read_option(options, "ts_skip_start", record.ts_skip_start);
        const TransformOptions parsed = read_transform_options(options);
        if (parsed.tsf) record.tsf_rate = stretch_to_rate(*parsed.tsf);
        record.lowering_ratio = taper ? lowering_ratio_limit(parsed, record) : 0.0f;
        check_transform_input_level(in);
        const int32_t written = length.padding > 0 ? n + length.padding : n;
        const int32_t out_capacity = length.capacity > written ? length.capacity : written;
        record.reserved_beside_queue = int64_t{out_capacity} + (length.padding > 0 ? length.padding : 0);

        auto t = std::make_unique<CountingTransform>();
        t->setup(record);
        apply_transform_options(parsed, *t);
        if (parsed.es_order_cst_f0) {
            std::fprintf(stderr, "es_order_cst_f0 is not supported by the probe\n");
            return 2;
        }
        if (!ceilings) {
            const float off = std::numeric_limits<float>::infinity();
            t->envelope_ceiling = t->band_ceiling = t->output_ceiling = t->equalised_energy_ceiling = off;
        }
        out.reset(out_capacity);
        t->process(in, out);
        if (length.padding > 0) {
            FloatRing zeros;
            zeros.reset(length.padding);
            zeros.write_zeros(length.padding);
            t->process(zeros, out);
        }
        t->flush(out);
        out.trim(length.length);
        if (parsed.clipper_knee > 0.0f) soft_clip(out, parsed.clipper_knee);
        std::vector<float> y(static_cast<size_t>(out.count));
        for (int32_t i = 0; i < out.count; ++i) y[static_cast<size_t>(i)] = out.at(i);
        std::ofstream(out_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(y.data()), static_cast<std::streamsize>(y.size() * sizeof(float)));
        std::printf("{\"frames\": %lld, \"envelope\": %lld, \"band\": %lld, \"output\": %lld, \"energy\": %lld, "
                    "\"winlen\": %d, \"length\": %d}\n",
                    static_cast<long long>(t->frames), static_cast<long long>(t->envelope_ceiling_frames),
                    static_cast<long long>(t->band_ceiling_frames), static_cast<long long>(t->output_ceiling_frames),
                    static_cast<long long>(t->equalised_energy_ceiling_frames), record.winlen, out.count);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s IN.f32 OUT.f32 FS [--no-taper] [--no-ceilings] [key=value ...]\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    const std::streamsize bytes = file.tellg();
    std::vector<float> samples(static_cast<size_t>(bytes) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    const float fs = std::strtof(argv[3], nullptr);
    bool taper = true, ceilings = true;
    OptionMap options;
    std::map<std::string, std::unique_ptr<FloatBuffer>> owned;
    CurveMap curves;
    for (int i = 4; i < argc; ++i) {
        const std::string item = argv[i];
        if (item == "--no-taper") { taper = false; continue; }
        if (item == "--no-ceilings") { ceilings = false; continue; }
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key.rfind("curve:", 0) == 0) {
            std::vector<float> v;
            std::stringstream list(value);
            for (std::string part; std::getline(list, part, ',');) v.push_back(std::strtof(part.c_str(), nullptr));
            auto b = std::make_unique<FloatBuffer>();
            b->reset(static_cast<int32_t>(v.size()));
            b->append(v.data(), static_cast<int32_t>(v.size()));
            curves[key.substr(6)] = b.get();
            owned[key.substr(6)] = std::move(b);
        } else {
            options[key] = value;
        }
    }
    return run_probe(samples, fs, options, curves, taper, ceilings, argv[2]);
}
