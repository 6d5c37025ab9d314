// Loading the curve dictionary of import_transform into a CurveMap.
#pragma once

#include <memory>
#include <vector>

#include <nanobind/nanobind.h>

#include "core/options.h"

namespace nb = nanobind;

// A CurveMap together with the buffers it points at: destroying the store
// deletes every buffer, so a failure at any point leaves nothing allocated.
struct CurveStore {
    CurveMap map;
    std::vector<std::unique_ptr<FloatBuffer>> buffers;
};

// Input: the curve dictionary (a dict or dict subclass) and a curve name.
// Output: when the dictionary contains name + "_ts" (its own containment
// test), the times under that key and the values under name + "_vs" are
// copied into two new buffers stored in the map under those keys; otherwise
// nothing is stored (a values entry alone is ignored).
// Each item must offer a C-contiguous buffer of float32 or float64 values (any
// shape, read in row-major order; float64 narrowed value by value).
// Raises KeyError for a missing values key, TypeError for another element
// type or an object without the buffer protocol, ValueError for an array that
// is not C-contiguous (both texts name the key and quote the buffer request's
// own error), and the error of any other failing dictionary access.
void load_curve_buffers(const nb::dict& curves, const char* name, CurveStore& store);
