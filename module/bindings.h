// Registration of the module's names; init_module calls them in module order.
#pragma once

#include <nanobind/nanobind.h>

namespace nb = nanobind;

void init_module(nb::module_& m);

void add_import_version(nb::module_& m);
void add_eoi(nb::module_& m);
void add_uneoi(nb::module_& m);
void add_import_info_str(nb::module_& m);
void add_float32(nb::module_& m);
void add_float64(nb::module_& m);
void add_db2lin(nb::module_& m);
void add_lin2db(nb::module_& m);
void add_import_transform(nb::module_& m);
void add_import_ola(nb::module_& m);
void add_import_estimation_f0(nb::module_& m);
