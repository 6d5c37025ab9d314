// Reads the float32 samples of a raw file, for the bench drivers.
#pragma once

#include <fstream>
#include <vector>

inline std::vector<float> read_f32_file(const char* path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamsize bytes = file.tellg();
    std::vector<float> samples(bytes > 0 ? static_cast<size_t>(bytes) / sizeof(float) : 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}
