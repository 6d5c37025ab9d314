/*
 * setup configures the overlap-add framer, copies the pitch-scale ceiling, clears ts_bdt_cap and
 * builds the time map from the record's curves into this object. flush and on_frame forward to the
 * framer. on_features and randomize_phase do nothing here, so DumpingTransform overrides
 * on_features to record lag features.
 */
#include "speech/transform.h"

#include "speech/time_map.h"

Transform::Transform() = default;

Transform::~Transform() = default;

void Transform::setup(TransformParams& params) {
    // Provisional: plain overlap-add framing until the analysers are available.
    configure(params);
    psf_limit = params.psf_max;
    ts_bdt_cap = 0;
    build_time_map(params.tsfs_ts, params.tsfs_vs, params.psfs_ts, params.psfs_vs, params.set_f0s_ts,
                   params.set_f0s_vs, *this);
}

void Transform::flush(FloatRing& out) { OLAFramer::flush(out); }

void Transform::on_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags& flags,
                         int64_t sample_counter) {
    process_frame(frame, processed, flags, sample_counter);
}

void Transform::on_features(const FloatBuffer&, const FloatBuffer&, const FloatBuffer&, float) {}

void Transform::randomize_phase(ComplexBuffer&, float, float, float, float) {}
