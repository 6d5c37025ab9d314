#include "speech/spectral/normal_source.h"

#include <cmath>

NormalSource::NormalSource() : rng(5489u) {}

float NormalSource::uniform() {
    // The 32-bit word is rounded to single precision first, so words close to
    // 2^32 give exactly 1; those are pulled back to the largest float below 1.
    const float u = static_cast<float>(rng()) * 2.3283064365386963e-10f;  // 2^-32
    return u >= 1.0f ? 0.99999994f : u;
}

float NormalSource::next() {
    if (has_saved) {
        has_saved = false;
        return saved;
    }
    float x;
    float y;
    float s;
    do {
        x = 2.0f * uniform() - 1.0f;
        y = 2.0f * uniform() - 1.0f;
        s = x * x + y * y;
    } while (s > 1.0f || s == 0.0f);
    const float m = std::sqrt((std::log(s) * -2.0f) / s);
    saved = x * m;
    has_saved = true;
    return y * m;
}
