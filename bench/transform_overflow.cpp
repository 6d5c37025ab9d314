// Runs the transform on float32 samples read from a file, scaled by a factor,
// with single-precision overflow trapped: exit status 3 and the call stack on
// standard error at the first operation that overflows, else the output
// length and its count of non-finite samples on standard output.
// Usage: transform_overflow SAMPLES.f32 SCALE FS [key=value ...]
#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "f32_file.h"
#include "speech/level/input_level.h"
#include "speech/transform/run_transform.h"

// The driver measures what the input bound protects against, so it links
// this check, which accepts every level, in place of the library's.
void check_transform_input_level(const FloatRing&) {}

namespace {

void on_overflow(int) {
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, 2);
    _exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SAMPLES.f32 SCALE FS [key=value ...]\n", argv[0]);
        return 2;
    }
    const std::vector<float> samples = read_f32_file(argv[1]);
    const float scale = std::strtof(argv[2], nullptr);
    const float fs = std::strtof(argv[3], nullptr);
    OptionMap options;
    for (int i = 4; i < argc; ++i) {
        const std::string item = argv[i];
        const size_t eq = item.find('=');
        options[item.substr(0, eq)] = eq == std::string::npos ? "" : item.substr(eq + 1);
    }
    FloatRing in, out;
    in.reset(static_cast<int32_t>(samples.size()));
    for (float v : samples) in.push(v * scale);

    float score = 0.0f;
    std::signal(SIGFPE, on_overflow);
    feenableexcept(FE_OVERFLOW);
    run_transform(in, out, &score, {}, options, fs);
    fedisableexcept(FE_ALL_EXCEPT);
    int non_finite = 0;
    for (int32_t i = 0; i < out.count; ++i) non_finite += !std::isfinite(out.at(i));
    std::printf("%d %d\n", out.count, non_finite);
    return 0;
}
