/*
 * Appends a buffer's floats to a file, opening it in binary append mode and closing it on each
 * call.
 */
#include "speech/transform/append_floats_to_file.h"

#include <cstdio>

void append_floats_to_file(const std::string& path, const FloatBuffer& values) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (f == nullptr) return;
    // An empty buffer writes no bytes, but the open still creates the file.
    if (values.len > 0) std::fwrite(values.data, sizeof(float), static_cast<size_t>(values.len), f);
    std::fclose(f);
}
