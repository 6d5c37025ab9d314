// Reading array elements that need not be aligned to their type: a NumPy
// view at a byte offset into a buffer is a valid array.
#pragma once

#include <cstring>

// The element of type T at p; the memcpy compiles to a plain load.
template <typename T>
T load_unaligned(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}
