// Registration of the module's names; init_module calls them in module order.
#pragma once

#include <nanobind/nanobind.h>

namespace nb = nanobind;

void init_module(nb::module_& m);

void add_import_transform(nb::module_& m);
void add_import_ola(nb::module_& m);
void add_import_estimation_f0(nb::module_& m);
