// db2lin(x) and lin2db(x), in single precision.
#include <cmath>

#include "module/bindings.h"

void add_db2lin(nb::module_& m) {
    // Input: a level in dB. Output: 10^(x/20) as a float.
    m.def("db2lin", [](float x) -> float { return powf(10.0f, 0.05f * x); }, "db2lin");
}

void add_lin2db(nb::module_& m) {
    // Input: a linear amplitude. Output: 20 log10 |x| as a float (-inf for 0).
    m.def("lin2db", [](float x) -> float { return 20.0f * log10f(fabsf(x)); }, "lin2db");
}
