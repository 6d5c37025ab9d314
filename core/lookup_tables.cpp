#include "core/lookup_tables.h"

// One translation unit, so they are built in this order and destroyed in reverse.
const Db2LinTable db2lin_table;
const CosTable cos_table;
const SinTable sin_table;
const SoftClipTable softclip_table;
