#include "core/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

bool parse_bool_option(const std::string& text) {
    return text == "true" || text == "True" || text == "1";
}

int parse_int_option(const std::string& text) { return std::stoi(text); }

float parse_float_option(const std::string& text) {
    // As std::stof, except that a value too small for single precision reads
    // as the denormal or zero that strtof rounds it to: it lies within the
    // range of float, and each option's own check then decides about it.
    const char* begin = text.c_str();
    char* end = nullptr;
    const int saved = errno;
    errno = 0;
    const float value = std::strtof(begin, &end);
    const bool overflow = errno == ERANGE && std::isinf(value);
    if (errno == 0) errno = saved;
    if (end == begin) throw std::invalid_argument("stof");
    if (overflow) throw std::out_of_range("stof");
    return value;
}

void read_option(const OptionMap& options, const char* key, bool& target) {
    const auto it = options.find(key);
    if (it != options.end()) target = parse_bool_option(it->second);
}

void read_option(const OptionMap& options, const char* key, int& target) {
    const auto it = options.find(key);
    if (it != options.end()) target = parse_int_option(it->second);
}

void read_option(const OptionMap& options, const char* key, float& target) {
    const auto it = options.find(key);
    if (it != options.end()) target = parse_float_option(it->second);
}
