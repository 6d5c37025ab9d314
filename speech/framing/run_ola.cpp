#include "speech/framing/run_ola.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "speech/framing/ola_framer.h"

namespace {

// Longest window and hop. The window is normalised to unit sum and the engine
// treats overlap-added weights below 2^-22 as 1, so very long windows lose the
// edge samples (from about 2^19.4 samples without the centring pre-pad) and
// very long hops everything (from 2^22). 2^16 stays well inside both.
constexpr int32_t kMaxWindow = 65536;
// A flush, even of one sample, takes about winlen/2/hop frames of winlen
// work: winlen^2 / hop up to 2^30 keeps it to about a second.
constexpr int64_t kMaxFlushWork = int64_t{1} << 30;
// Largest sample rate whose default window (10 ms) stays within kMaxWindow.
constexpr float kMaxDefaultRate = 6553600.0f;

}  // namespace

void run_ola(const FloatRing& in, FloatRing& out, const OptionMap& options, float fs) {
    out.reset(in.count);
    FramerParams params{fs, -1, -1, true, 0, 0};
    read_option(options, "first_frame_at_t0", params.first_frame_at_t0);
    read_option(options, "winlen", params.winlen);
    read_option(options, "timestep", params.timestep);

    // The engine needs 2 <= winlen and 1 <= hop <= winlen, stays exact up to
    // kMaxWindow and quick up to kMaxFlushWork: refuse anything else before
    // it is built. A defaulted length that does not fit is the sample rate's
    // fault (or the given window's, against the default hop): the texts name
    // it and the option to give instead.
    check_sample_rate(fs);
    const bool window_defaulted = params.winlen < 0;
    const bool hop_defaulted = params.timestep < 0;
    check_default_rate(fs, kMaxDefaultRate, "10 ms", window_defaulted, hop_defaulted);
    const int32_t winlen = window_defaulted ? samples_for_duration(fs, 0.01) : params.winlen;
    const int32_t hop = hop_defaulted ? samples_for_duration(fs, 0.005) : params.timestep;
    check_window_and_hop(winlen, hop, window_defaulted, hop_defaulted,
                         {2, "10 ms", "200 Hz", "winlen: the window length must be at least 2 samples."}, kMaxWindow);
    if (hop > winlen) {
        if (hop_defaulted)
            throw std::invalid_argument(
                "winlen: the window must be at least as long as the default hop (5 ms); give timestep.");
        throw std::invalid_argument("timestep: the hop must not exceed the window length (winlen).");
    }
    if (int64_t{winlen} * winlen > kMaxFlushWork * hop) {
        if (hop_defaulted)
            throw std::invalid_argument(
                "winlen: the window is too long for the default hop (winlen^2 / timestep must not exceed 2^30 "
                "samples); give timestep.");
        throw std::invalid_argument("timestep: the hop is too short for the window (winlen^2 / timestep must not "
                                    "exceed 2^30 samples).");
    }

    auto engine = std::make_unique<OLAFramer>();
    engine->configure(params);
    engine->process(in, out);
    engine->flush(out);
}
