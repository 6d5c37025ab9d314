// Preparation of the transform's three curves (time stretch, pitch ratio,
// target F0) from the curve copies of its parameter record.
#pragma once

#include "core/buffer.h"

class Transform;

// Input: the six curve buffers of TransformParams (times and values of the
// tsfs, psfs and set_f0s curves) and the transform t.
// Output: with a tsfs curve, t.time_map holds the output time of each tsfs
// point and t.tsf_curve reads (time_map, tsf_values); the psfs (or else the
// set_f0s) values are then read at those output times. Without one, the psf
// (or else the set_f0) curve reads its own times. At most one of psf_curve
// and set_f0_curve is set, the psf curve first.
// Throws std::invalid_argument naming the curve when a curve's values and
// times differ in length (with a tsfs curve: the psfs or set_f0s values and
// the tsfs times), or when a curve has values but no times.
void build_time_map(const FloatBuffer& tsfs_ts, const FloatBuffer& tsfs_vs, const FloatBuffer& psfs_ts,
                    const FloatBuffer& psfs_vs, const FloatBuffer& set_f0s_ts, const FloatBuffer& set_f0s_vs,
                    Transform& t);
