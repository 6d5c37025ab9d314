#include "core/options.h"

bool parse_bool_option(const std::string& text) {
    return text == "true" || text == "True" || text == "1";
}

int parse_int_option(const std::string& text) { return std::stoi(text); }

float parse_float_option(const std::string& text) { return std::stof(text); }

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
