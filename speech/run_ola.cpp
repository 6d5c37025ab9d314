/*
 * Overlap-adds the whole input into out. The window and hop options override the defaults and are
 * checked against the engine's limits before the engine is built. The engine then processes the
 * input and is flushed into the same out.
 */
#include "speech/run_ola.h"

#include <memory>
#include <stdexcept>

#include "speech/ola_framer.h"

void run_ola(const FloatRing& in, FloatRing& out, const OptionMap& options, float fs) {
    out.reset(in.count);
    FramerParams params{fs, -1, -1, true, 0, 0};
    read_option(options, "first_frame_at_t0", params.first_frame_at_t0);
    read_option(options, "winlen", params.winlen);
    read_option(options, "timestep", params.timestep);

    // The engine needs 2 <= winlen and 1 <= hop <= winlen: refuse anything else
    // before it is built.
    check_sample_rate(fs);
    // A negative winlen or timestep stands for 10 ms or 5 ms at fs. The checks use these resolved
    // values, while params keeps the negatives for configure.
    const int32_t winlen = params.winlen < 0 ? samples_for_duration(fs, 0.01) : params.winlen;
    const int32_t hop = params.timestep < 0 ? samples_for_duration(fs, 0.005) : params.timestep;
    if (winlen < 2) throw std::invalid_argument("winlen: the window length must be at least 2 samples.");
    if (hop < 1) throw std::invalid_argument("timestep: the hop must be at least 1 sample.");
    if (hop > winlen) throw std::invalid_argument("timestep: the hop must not exceed the window length (winlen).");

    auto engine = std::make_unique<OLAFramer>();
    engine->configure(params);
    engine->process(in, out);
    engine->flush(out);
}
