/*
 * Outputs the input frame multiplied by the window; the flags and counter are ignored.
 */
#include "speech/transform.h"

void Transform::process_frame(const FloatBuffer& frame, FloatBuffer& processed, FrameFlags&, int64_t) {
    processed.assign(frame);
    processed.multiply(window);
}
