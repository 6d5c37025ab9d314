/*
 * configure_core defaults the hop to 5 ms and the window to 10 ms of fs, sizes the rings and the
 * Hamming window, and writes the pre-pad. reset_flags reads skip, so it must run after
 * configure_core.
 */
#include "speech/framing/framer_core.h"

#include "speech/framing/hamming_window.h"

int32_t FramerCore::configure_core(FramerParams& params) {
    fs = params.fs;
    // For fs 16000, the defaults give a timestep of 80 and a winlen of 160.
    if (params.timestep < 0) params.timestep = samples_for_duration(fs, 0.005);
    hop = params.timestep;
    if (params.winlen < 0) params.winlen = samples_for_duration(fs, 0.01);
    const int32_t winlen = params.winlen;
    input.reset(winlen);
    frame.reset(winlen);
    window.reset(winlen);
    if (winlen != 0) fill_normalised_hamming(window, winlen);
    // For winlen 160 the pre-pad is 79 zeros, and skip begins at 79 plus start_offset.
    const int32_t pad = params.first_frame_at_t0 ? (winlen - 1) / 2 : 0;
    input.write_zeros(pad);
    skip = pad + params.start_offset;
    end_offset = params.end_offset;
    sample_counter = 0;
    gap = 0;
    return winlen;
}

void FramerCore::reset_flags() {
    flags.first = true;
    flags.last = false;
    flags.flushing = false;
    flags.in_skip = skip > 0;
    flags.regular = skip == 0;
}
