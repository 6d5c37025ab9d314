// Checks on the curve dictionary of the transform operation, made before any
// work starts so that no step reads past a curve buffer.
#pragma once

#include "core/options.h"

// Input: the curves ("tsfs", "psfs", "set_f0s", each as "_ts" times and "_vs"
// values). Throws std::invalid_argument naming the curve when one of its two
// entries is missing, its times and values differ in count, a "tsfs_ts" entry
// holds no time, a tsfs value is not finite, a psfs value is not above 0, a
// set_f0s value is not finite, or, with a tsfs curve, the psfs values (or else
// the set_f0s values) that are paired with the tsfs points differ in count
// from the tsfs times; and naming the times key ("tsfs_ts", ...) when a time
// is not finite or is below the time before it (equal neighbours, a step, are
// allowed).
void check_transform_curves(const CurveMap& curves);
