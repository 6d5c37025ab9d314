// db2lin(x) and lin2db(x), in single precision.
#include <cmath>

#include "module/bindings.h"

void add_db2lin(nb::module_& m) {
    // Input: a level in dB. Output: 10^(x/20) as a float.
    m.def("db2lin", [](float x) -> float { return powf(10.0f, 0.05f * x); },
          "Converts a level in dB to a linear amplitude, in single precision.\n"
          "\n"
          "Argument, positional: x (a level in dB).\n"
          "Returns 10 ** (x / 20) as a float.\n"
          "\n"
          "See the README.");
}

void add_lin2db(nb::module_& m) {
    // Input: a linear amplitude. Output: 20 log10 |x| as a float (-inf for 0).
    m.def("lin2db", [](float x) -> float { return 20.0f * log10f(fabsf(x)); },
          "Converts a linear amplitude to a level in dB, in single precision.\n"
          "\n"
          "Argument, positional: x (a linear amplitude; its sign is ignored).\n"
          "Returns 20 * log10(abs(x)) as a float (-inf for 0).\n"
          "\n"
          "See the README.");
}
