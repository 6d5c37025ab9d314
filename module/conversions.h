// Conversions between Python arguments and the library's shared types.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>

#include "core/options.h"
#include "core/ring.h"

namespace nb = nanobind;

using ResultArray = nb::ndarray<nb::numpy, const float>;

// The array's element count, after the checks that ndarray_to_ring makes
// before it copies anything: at most 2^31 - 1 elements (std::length_error),
// in host memory (std::invalid_argument), float32 or float64
// (std::runtime_error).
int32_t sample_count(const nb::ndarray<>& x);

// Fills the ring with the array's samples in row-major order (float32 copied,
// float64 narrowed). Throws std::runtime_error for other element types.
void ndarray_to_ring(const nb::ndarray<>& x, FloatRing& ring);

// keyword -> str(value), both as UTF-8.
OptionMap dict_to_string_map(const nb::dict& d);

// A new read-only float32 array holding a copy of the ring's elements; its
// memory belongs to a capsule that frees it with free_float_array.
ResultArray ring_to_ndarray_f32(const FloatRing& ring);

// Capsule destructor of result arrays.
void free_float_array(void* data) noexcept;
