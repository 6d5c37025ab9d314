#include "core/lookup_table.h"

#include <algorithm>
#include <cmath>

#include "core/softclip_values.h"

namespace {

// Grid spacing of n points from first to last, in single precision.
float grid_step(float first, float last, int32_t count) {
    return (last - first) / static_cast<float>(count - 1);
}

constexpr float kTwoPi = 6.2831855f;  // the float nearest 2 pi

float db_to_gain(float db) { return powf(10.0f, 0.05f * db); }
float cosine(float x) { return cosf(x); }
float sine(float x) { return sinf(x); }

}  // namespace

float LookupTable::lookup_clamped(float x) const {
    const float t = (x - x_min) * scale;
    // Range checks in float first, so that positions beyond the int32 range
    // and NaN never reach the truncation.
    if (t >= static_cast<float>(n - 1)) return table[n - 1];
    if (!(t > -1.0f)) return table[0];
    const int32_t i = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(i);
    return f * table[i + 1] + (1.0f - f) * table[i];
}

Db2LinTable::Db2LinTable() {
    fill(1200, -300.0f, grid_step(-300.0f, 0.0f, 1200), db_to_gain);
}

CosTable::CosTable() {
    fill(1000, 0.0f, grid_step(0.0f, kTwoPi, 1000), cosine);
}

SinTable::SinTable() {
    fill(1000, 0.0f, grid_step(0.0f, kTwoPi, 1000), sine);
}

SoftClipTable::SoftClipTable() {
    x_min = 0.0f;
    x_max = 3.0f;
    n = kSoftClipCount;
    step = 0.005f;
    scale = 200.0f;
    table = new float[kSoftClipCount];
    std::copy(kSoftClipValues, kSoftClipValues + kSoftClipCount, table);
}

float SoftClipTable::lookup(float x) const {
    const float t = x * scale;
    if (t >= static_cast<float>(n - 1)) return 1.0f;
    if (!(t >= 0.0f)) return table[0];  // outside the curve's domain
    const int32_t i = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(i);
    return f * table[i + 1] + (1.0f - f) * table[i];
}
