#pragma once

#include <string>

#include "core/buffer.h"

// Input: a file path and a buffer of floats.
// Output: the values are appended to the file as raw 4-byte floats in memory
// order (little-endian here); the file is created when absent. A path that
// cannot be opened writes nothing and reports nothing.
void append_floats_to_file(const std::string& path, const FloatBuffer& values);
