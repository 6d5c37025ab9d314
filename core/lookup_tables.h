// The process-wide lookup tables, built at load time in the order db2lin_table,
// cos_table, sin_table, softclip_table and only read afterwards.
#pragma once

#include "core/lookup_table.h"

extern const Db2LinTable db2lin_table;
extern const CosTable cos_table;
extern const SinTable sin_table;
extern const SoftClipTable softclip_table;
