// Per-call options and curves handed from the Python surface to the operations.
#pragma once

#include <map>
#include <string>

#include "core/buffer.h"

// Option name -> option text (str() of the keyword value).
using OptionMap = std::map<std::string, std::string>;

// Curve key ("tsfs_ts", "tsfs_vs", ...) -> buffer of times or values; owned by the caller.
using CurveMap = std::map<std::string, FloatBuffer*>;

// True exactly for "true", "True" and "1".
bool parse_bool_option(const std::string& text);

// Leading integer of the text, as std::stoi (throws "stoi" on failure).
int parse_int_option(const std::string& text);

// Leading real number of the text, as std::stof: std::invalid_argument "stof"
// without a number, std::out_of_range "stof" when it overflows single
// precision. Unlike std::stof, a value that underflows is no error: it reads
// as strtof rounds it (a denormal, or 0).
float parse_float_option(const std::string& text);

// Overwrites the target with the parsed option when the key is present.
void read_option(const OptionMap& options, const char* key, bool& target);
void read_option(const OptionMap& options, const char* key, int& target);
void read_option(const OptionMap& options, const char* key, float& target);
