// Parameter record of the speech transform: the frame-engine fields followed
// by the transform's own settings and copies of its three curves.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "speech/framing/framer_params.h"

struct TransformParams : FramerParams {
    int32_t winlen_inner = -1;   // inner segment length in samples; <= 0 lets the set-up choose
    float psf_max = 2.0f;        // largest pitch ratio the transform must support
    float ts_bdi = 0.0f;         // seconds of input queued before output starts (speed-up backlog)
    float ts_bdm = 1.0f;         // seconds of frames the queue can hold beyond that backlog
    bool ts_bdi_given = true;    // false when ts_bdi was derived from the stretch
    bool ts_bdm_given = true;    // false when ts_bdm was derived from the stretch or kept its default
    const char* stretch_key = nullptr;  // "tsf" or "tsfs": the setting a derived ts_bdi and ts_bdm come from
    bool curve_past_input = false;      // the tsfs curve reaches past the input's end: its extent sets the output length
    bool backlog_from_option = false;   // the caller's ts_bdi, beyond the stretch's own backlog, sets the backlog
                                        // (and the output room and default queue room that follow from it)
    bool ts_skip_start = true;   // discard the queue latency so the output starts in time
    float f0_min = 27.5f;        // F0 search range of the pitch analyser, Hz
    float f0_max = 3520.0f;
    bool f0_min_given = true;    // false when f0_min kept its default (the range texts then name f0_max)
    bool f0_max_given = true;    // false when f0_max kept its default
    bool init_flag = true;       // not used by the set-up
    float tsf_rate = 1.0f;       // rate of the "tsf" option (1 when absent): a tsfs curve's frames follow it too
    float lowering_ratio = 0.0f;  // pitch ratio below which the envelope correction moves the envelope down (0: never)
    int64_t reserved_beside_queue = 0;  // samples the call reserves beside the frame queue (output and padding)
    FloatBuffer tsfs_ts, tsfs_vs;      // time-stretch curve: times (s) and values
    FloatBuffer psfs_ts, psfs_vs;      // pitch-ratio curve
    FloatBuffer set_f0s_ts, set_f0s_vs;  // target-F0 curve

    // Input: the sample rate. The frame-engine fields start at
    // {fs, -1, -1, true, 0, 0}, the rest at the defaults above.
    explicit TransformParams(float sample_rate) : FramerParams{sample_rate, -1, -1, true, 0, 0} {}
    TransformParams(const TransformParams&) = delete;
    TransformParams& operator=(const TransformParams&) = delete;
    // Releases the curve copies, set_f0s_vs first and tsfs_ts last.
    ~TransformParams();
};
