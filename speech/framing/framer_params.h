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

// The end of a text that blames the sample rate for a defaulted window or
// hop: "give winlen and timestep.", "give winlen." or "give timestep.".
const char* options_to_give(bool window_defaulted, bool hop_defaulted);

// The smallest window an operation takes, and how its texts put it.
struct WindowMinimum {
    int32_t samples;          // the shortest window
    const char* default_len;  // the default window's duration, e.g. "10 ms"
    const char* default_rate; // the sample rate that default needs, e.g. "200 Hz"
    const char* too_short;    // the text for a shorter window that the caller gave
};

// Refuses a window below the minimum or above max_len samples, and a hop below
// 1 or above max_len samples (std::invalid_argument). A defaulted length that
// does not fit is the sample rate's fault: the text names fs and the option(s)
// to give instead.
void check_window_and_hop(int32_t winlen, int32_t hop, bool window_defaulted, bool hop_defaulted,
                          const WindowMinimum& minimum, int32_t max_len);

// Refuses a sample rate above max_rate when the window or the hop is derived
// from it: std::invalid_argument naming fs, the default that does not fit
// (the window, of window_duration such as "10 ms", before the 5 ms hop) and
// the option(s) to give instead.
void check_default_rate(float fs, float max_rate, const char* window_duration, bool window_defaulted,
                        bool hop_defaulted);
