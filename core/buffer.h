// Buffer: a fixed-capacity array with a current length.
// Storage is allocated only by reset(), and only when the capacity changes;
// writers never check the capacity, so callers size the buffer first.
#pragma once

#include <complex>
#include <cstdint>
#include <cstring>

template <typename T>
struct Buffer {
    int32_t capacity = 0;
    int32_t len = 0;
    T* data = nullptr;

    Buffer() = default;
    ~Buffer() { release(); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Reallocates when n differs from the capacity (new complex elements read
    // (0, 0), new floats are uninitialised); the length always becomes 0.
    // A negative n throws std::bad_array_new_length and leaves the buffer empty.
    void reset(int32_t n) {
        if (n != capacity) {
            release();
            if (n != 0) data = new T[n];
            capacity = n;
        }
        len = 0;
    }

    void release() {
        delete[] data;
        data = nullptr;
        capacity = 0;
        len = 0;
    }
};

using ComplexBuffer = Buffer<std::complex<float>>;

struct FloatBuffer : Buffer<float> {
    // Copies n values to data[len .. len + n). Requires len + n <= capacity.
    void append(const float* values, int32_t n) {
        if (n > 0) std::memcpy(data + len, values, sizeof(float) * static_cast<size_t>(n));
        len += n;
    }
    FloatBuffer& append(const FloatBuffer& other) {
        append(other.data, other.len);
        return *this;
    }
    // Copies other's values; never reallocates (requires other.len <= capacity).
    void assign(const FloatBuffer& other) {
        len = other.len;
        if (len > 0) std::memcpy(data, other.data, sizeof(float) * static_cast<size_t>(len));
    }
    // Sizes this buffer to other.len (reallocating only when that differs
    // from the capacity) and copies other's values.
    void copy_of(const FloatBuffer& other) {
        reset(other.len);
        assign(other);
    }
    void fill(float value) {
        for (int32_t i = 0; i < len; ++i) data[i] = value;
    }
    // Element-wise product over this buffer's length.
    FloatBuffer& multiply(const FloatBuffer& other) {
        for (int32_t i = 0; i < len; ++i) data[i] = data[i] * other.data[i];
        return *this;
    }
    // Linear interpolation at a fractional index, held at both ends. Requires len >= 1.
    float interpolate(float pos) const {
        if (pos <= 0.0f) return data[0];
        if (pos >= static_cast<float>(len - 1)) return data[len - 1];
        const int32_t i = static_cast<int32_t>(pos);
        const float f = pos - static_cast<float>(i);
        const float hi = f * data[i + 1];
        const float lo = (1.0f - f) * data[i];
        return hi + lo;
    }
};
