// DumpingTransform: a Transform that can append the features of every lag
// estimation to a raw float32 file. Only C++ code sets the path; the
// transform operation leaves it empty, so nothing is written.
#pragma once

#include <cstdint>
#include <string>

#include "speech/transform/transform.h"

class DumpingTransform : public Transform {
public:
    int32_t records_written = 0;
    std::string dump_path;  // empty: nothing is written

    DumpingTransform() = default;
    ~DumpingTransform() override;

    // Input: the lag reference, the previous segment, the correlation and the
    // lag. Output: when dump_path is set and the correlation is not empty,
    // one record (the three buffers' values then the lag, as float32) is
    // appended to the file and records_written grows by one.
    void on_features(const FloatBuffer& reference, const FloatBuffer& previous_segment,
                     const FloatBuffer& correlation, float lag) override;
};
