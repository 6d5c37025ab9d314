/*
 * The destructor releases the six curve buffers in reverse of their declaration order.
 */
#include "speech/transform/transform_params.h"

TransformParams::~TransformParams() {
    set_f0s_vs.release();
    set_f0s_ts.release();
    psfs_vs.release();
    psfs_ts.release();
    tsfs_vs.release();
    tsfs_ts.release();
}
