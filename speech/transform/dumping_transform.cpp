/*
 * Writes each lag estimation's inputs as one record: reference, previous segment, correlation,
 * then the lag. Records hold no lengths, so a reader must know the buffer sizes. Nothing is
 * written while dump_path is empty.
 */
#include "speech/transform/dumping_transform.h"

#include "speech/transform/append_floats_to_file.h"

DumpingTransform::~DumpingTransform() { dump_path.clear(); }

void DumpingTransform::on_features(const FloatBuffer& reference, const FloatBuffer& previous_segment,
                                   const FloatBuffer& correlation, float lag) {
    if (dump_path.empty()) return;
    if (correlation.len <= 0) return;
    FloatBuffer record;
    // The reserved size is exactly the three buffers plus one slot for the lag.
    record.reset(reference.len + previous_segment.len + correlation.len + 1);
    record.append(reference);
    record.append(previous_segment);
    record.append(correlation);
    record.append(&lag, 1);
    append_floats_to_file(dump_path, record);
    records_written += 1;
}
