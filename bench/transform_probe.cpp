// Runs the transform as import_transform does (run_transform's three steps)
// on float32 samples read from a file, and reports what a call does not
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

#include "f32_file.h"
#include "speech/transform/run_transform.h"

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

}  // namespace

// The whole call, set-up included (what callgrind counts with
// --toggle-collect='*run_probe*').
__attribute__((noinline)) int run_probe(const std::vector<float>& samples, float fs, const OptionMap& options,
                                        const CurveMap& curves, bool taper, bool ceilings, const char* out_path) {
    try {
        FloatRing in, out;
        in.reset(static_cast<int32_t>(samples.size()));
        in.write(samples.data(), static_cast<int32_t>(samples.size()));
        TransformCall call(fs);
        read_transform_call(call, in, curves, options);
        // Without the taper: set up as if no frame lowered the envelope.
        if (!taper) call.record.lowering_ratio = 0.0f;
        auto t = std::make_unique<CountingTransform>();
        build_transform(call, in, *t);
        if (!ceilings) {
            const float off = std::numeric_limits<float>::infinity();
            t->envelope_ceiling = t->band_ceiling = t->output_ceiling = t->equalised_energy_ceiling = off;
        }
        stream_transform(call, in, *t, out, nullptr);
        std::vector<float> y(static_cast<size_t>(out.count));
        for (int32_t i = 0; i < out.count; ++i) y[static_cast<size_t>(i)] = out.at(i);
        std::ofstream(out_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(y.data()), static_cast<std::streamsize>(y.size() * sizeof(float)));
        std::printf("{\"frames\": %lld, \"envelope\": %lld, \"band\": %lld, \"output\": %lld, \"energy\": %lld, "
                    "\"winlen\": %d, \"length\": %d}\n",
                    static_cast<long long>(t->frames), static_cast<long long>(t->envelope_ceiling_frames),
                    static_cast<long long>(t->band_ceiling_frames), static_cast<long long>(t->output_ceiling_frames),
                    static_cast<long long>(t->equalised_energy_ceiling_frames), call.record.winlen, out.count);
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
    const std::vector<float> samples = read_f32_file(argv[1]);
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
