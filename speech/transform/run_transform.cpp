/*
 * Runs the transform operation in three steps that share one TransformCall. read_transform_call
 * checks fs and the curves, copies curves and options into the record, and works out the output
 * length and ring capacity. build_transform sets the transform up from that record and applies the
 * parsed options. stream_transform processes the input and any zero padding, flushes, trims to the
 * length, and may soft-clip and score. run_transform calls the steps in that order on a
 * DumpingTransform whose dump path it never sets.
 */
#include "speech/transform/run_transform.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "speech/level/envelope_lowering.h"
#include "speech/level/input_level.h"
#include "speech/pitch/f0_estimator.h"
#include "speech/pitch/voiced_median_f0.h"
#include "speech/stretch/stretch_to_rate.h"
#include "speech/stretch/transform_curve_checks.h"
#include "speech/stretch/transform_output_length.h"
#include "speech/transform/dumping_transform.h"
#include "speech/transform/lag_score.h"
#include "speech/transform/soft_clip.h"
#include "speech/transform/transform_options.h"
#include "speech/transform/transform_params.h"

namespace {

void copy_curve(const CurveMap& curves, const char* key, FloatBuffer& target) {
    // at() throws on an absent key, so callers check times_count first. The "_vs" entry is present
    // because check_transform_curves requires both entries.
    target.copy_of(*curves.at(key));
}

// Length of a curve's times entry; 0 when the curve is absent.
int32_t times_count(const CurveMap& curves, const char* key) {
    const auto it = curves.find(key);
    // A key mapped to a null buffer counts as 0, the same as an absent key.
    return it == curves.end() || it->second == nullptr ? 0 : it->second->len;
}

// Fixes the envelope's F0 at the median of the voiced frames of an F0 pass.
void fix_constant_f0(const FloatRing& in, const TransformParams& record, Transform& t) {
    F0Params params;
    static_cast<FramerParams&>(params) = FramerParams{record.fs, -1, record.timestep, true, 0, 0};
    params.f0_min = record.f0_min;
    params.f0_max = record.f0_max;
    auto estimator = std::make_unique<F0Estimator>();
    estimator->configure(params);
    estimator->process(in);
    // The median of the voiced F0 values is written into the transform's constant_f0.
    voiced_median_f0(estimator->f0_values, &t.constant_f0);
}

}  // namespace

void read_transform_call(TransformCall& call, const FloatRing& in, const CurveMap& curves, const OptionMap& options) {
    const float fs = call.record.fs;
    // Written with ! so that a NaN sample rate is refused too.
    if (!(fs > 0.0f) || !std::isfinite(fs))
        throw std::invalid_argument("fs: the sample rate must be a finite number above 0.");
    // The curves are checked before any option is parsed, so curve errors come before option parse
    // errors.
    check_transform_curves(curves);

    const int32_t n = in.count;
    TransformParams& record = call.record;
    read_option(options, "first_frame_at_t0", record.first_frame_at_t0);
    read_option(options, "winlen_inner", record.winlen_inner);
    read_option(options, "timestep", record.timestep);
    read_option(options, "f0_min", record.f0_min);
    read_option(options, "f0_max", record.f0_max);
    record.f0_min_given = options.count("f0_min") != 0;
    record.f0_max_given = options.count("f0_max") != 0;

    // psf_max defaults to the largest psfs value and is then overridden by the "psf_max" option.
    // For example, values 0.8, 1.5 and 1.2 give 1.5.
    if (times_count(curves, "psfs_ts") >= 1) {
        copy_curve(curves, "psfs_ts", record.psfs_ts);
        copy_curve(curves, "psfs_vs", record.psfs_vs);
        float largest = record.psfs_vs.data[0];
        for (int32_t i = 1; i < record.psfs_vs.len; ++i)
            if (record.psfs_vs.data[i] > largest) largest = record.psfs_vs.data[i];
        record.psf_max = largest;
    }
    read_option(options, "psf_max", record.psf_max);

    if (times_count(curves, "set_f0s_ts") >= 1) {
        copy_curve(curves, "set_f0s_ts", record.set_f0s_ts);
        copy_curve(curves, "set_f0s_vs", record.set_f0s_vs);
    }

    if (times_count(curves, "tsfs_ts") >= 1) {
        copy_curve(curves, "tsfs_ts", record.tsfs_ts);
        copy_curve(curves, "tsfs_vs", record.tsfs_vs);
    }
    // The lengths are worked out from the caller's curves, not the copies in the record.
    const OutputLength& length = call.length = transform_output_length(n, fs, options, curves);
    record.ts_bdi = length.ts_bdi;
    record.ts_bdm = length.ts_bdm;
    // These flags record only whether the options were given, whatever their values.
    record.ts_bdi_given = options.count("ts_bdi") != 0;
    record.ts_bdm_given = options.count("ts_bdm") != 0;
    record.stretch_key = length.derived_from;
    record.curve_past_input = length.curve_past_input;
    record.backlog_from_option = length.backlog_from_option;

    read_option(options, "ts_skip_start", record.ts_skip_start);

    // The options of the object are parsed and checked before it is built.
    const TransformOptions& parsed = call.options = read_transform_options(options);
    if (parsed.tsf) record.tsf_rate = stretch_to_rate(*parsed.tsf);
    record.lowering_ratio = lowering_ratio_limit(parsed, record);
    // The input level is checked after the options are parsed, so option errors come first.
    check_transform_input_level(in);

    // The set-up refuses a call whose output ring, zero padding and frame
    // queue together exceed its limit, before any of them is allocated.
    const int32_t written = length.padding > 0 ? n + length.padding : n;
    // The ring holds at least everything written. With n = 1000, padding 200 and M = 1500, written
    // is 1200, out_capacity 1500 and reserved_beside_queue 1700.
    call.out_capacity = length.capacity > written ? length.capacity : written;
    record.reserved_beside_queue = int64_t{call.out_capacity} + (length.padding > 0 ? length.padding : 0);
}

void build_transform(TransformCall& call, const FloatRing& in, Transform& transform) {
    transform.setup(call.record);
    apply_transform_options(call.options, transform);
    // The constant-F0 pass runs after setup and the options. It uses its own estimator over the
    // whole input.
    if (call.options.es_order_cst_f0) fix_constant_f0(in, call.record, transform);
}

void stream_transform(const TransformCall& call, const FloatRing& in, Transform& transform, FloatRing& out,
                      float* score) {
    const OutputLength& length = call.length;
    out.reset(call.out_capacity);
    transform.process(in, out);
    // The zeros are streamed as a second input after the real one, before the flush.
    if (length.padding > 0) {
        FloatRing zeros;
        zeros.reset(length.padding);
        zeros.write_zeros(length.padding);
        transform.process(zeros, out);
    }
    transform.flush(out);
    // The output is cut to L samples after the flush.
    out.trim(length.length);

    // Soft clipping runs only for a knee above 0.
    if (call.options.clipper_knee > 0.0f) soft_clip(out, call.options.clipper_knee);
    // The score is optional; lag_score gives -1 when no frame was scored.
    if (score != nullptr) *score = lag_score(transform.lag_frames, transform.lag_failures);
}

void run_transform(const FloatRing& in, FloatRing& out, float* score, const CurveMap& curves,
                   const OptionMap& options, float fs) {
    TransformCall call(fs);
    read_transform_call(call, in, curves, options);
    auto transform = std::make_unique<DumpingTransform>();
    build_transform(call, in, *transform);
    stream_transform(call, in, *transform, out, score);
}
