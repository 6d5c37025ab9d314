// Records shared by the frame engines and the operations that configure them.
#pragma once

#include <cstdint>

// Configuration of a frame engine. A negative winlen or timestep takes the
// engine's default, which configure() writes back.
struct FramerParams {
    float fs;
    int32_t winlen;
    int32_t timestep;
    bool first_frame_at_t0;  // pre-pad (winlen - 1)/2 zeros: frame 0 centred on sample 0
    int32_t start_offset;    // further output positions to discard after the pre-pad
    int32_t end_offset;      // extra positions processed past the end at flush
};

// Per-frame flags handed to a frame hook by reference.
struct FrameFlags {
    bool first;
    bool last;
    bool regular;
    bool in_skip;
    bool flushing;
};

// (int)(fs * seconds), the product in double precision, truncated toward zero.
// Callers validate fs first (check_sample_rate), so the result fits an int32.
int32_t samples_for_duration(float fs, double seconds);

// Refuses a sample rate that is negative, not finite, or so large that the
// default window lengths would overflow (std::invalid_argument).
void check_sample_rate(float fs);
