/*
 * Turns durations into sample counts and validates the sample rate, the window and the hop,
 * throwing std::invalid_argument with texts meant for the caller. When a length was derived from
 * fs rather than given, the text blames fs and names the option to give instead.
 * check_window_and_hop tests the window minimum, the window maximum, the hop minimum and the hop
 * maximum in that order and throws on the first failure.
 */
#include "speech/framing/framer_params.h"

#include <stdexcept>
#include <string>

int32_t samples_for_duration(float fs, double seconds) {
    // fs 22050 with 0.005 s gives 110.25, which truncates to 110.
    return static_cast<int32_t>(static_cast<double>(fs) * seconds);
}

void check_sample_rate(float fs) {
    // Upper bound: the longest default window (40 ms) must fit in 32 bits.
    if (!(fs >= 0.0f && fs <= 1.0e10f))
        throw std::invalid_argument("fs: the sample rate must be a finite number between 0 and 1e10 Hz.");
}

const char* options_to_give(bool window_defaulted, bool hop_defaulted) {
    if (window_defaulted && hop_defaulted) return "give winlen and timestep.";
    return window_defaulted ? "give winlen." : "give timestep.";
}

void check_window_and_hop(int32_t winlen, int32_t hop, bool window_defaulted, bool hop_defaulted,
                          const WindowMinimum& minimum, int32_t max_len) {
    const std::string max_text = std::to_string(max_len);
    if (winlen < minimum.samples) {
        if (window_defaulted)
            throw std::invalid_argument(std::string("fs: the default window (") + minimum.default_len +
                                        ") needs a sample rate of at least " + minimum.default_rate + "; " +
                                        options_to_give(true, hop_defaulted));
        throw std::invalid_argument(minimum.too_short);
    }
    if (winlen > max_len) throw std::invalid_argument("winlen: the window must be at most " + max_text + " samples.");
    // A defaulted hop below 1 means fs * 0.005 < 1, that is fs below 200 Hz; for example, fs 150
    // gives 0.75, which truncates to 0.
    if (hop < 1) {
        if (hop_defaulted)
            throw std::invalid_argument(
                "fs: the default hop (5 ms) needs a sample rate of at least 200 Hz; give timestep.");
        throw std::invalid_argument("timestep: the hop must be at least 1 sample.");
    }
    if (hop > max_len) throw std::invalid_argument("timestep: the hop must be at most " + max_text + " samples.");
}

void check_default_rate(float fs, float max_rate, const char* window_duration, bool window_defaulted,
                        bool hop_defaulted) {
    // The function returns unless a length is defaulted and fs exceeds max_rate; a NaN fs also
    // returns here, because the comparison fails.
    if (!(window_defaulted || hop_defaulted) || !(fs > max_rate)) return;
    const std::string what =
        window_defaulted ? std::string("the default window (") + window_duration + ")" : "the default hop (5 ms)";
    throw std::invalid_argument("fs: " + what + " needs a sample rate of at most " +
                                std::to_string(static_cast<long long>(max_rate)) + " Hz; " +
                                options_to_give(window_defaulted, hop_defaulted));
}
