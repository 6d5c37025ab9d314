// Sub-modules float32 and float64: size, eps, min (smallest positive normal)
// and max of single and double precision.
#include <limits>

#include "module/bindings.h"

namespace {

template <typename T>
void add_float_submodule(nb::module_& m, const char* name, const char* doc) {
    nb::module_ sub = m.def_submodule(name, doc);  // also entered in sys.modules
    sub.attr("size") = nb::int_(sizeof(T));
    sub.attr("eps") = nb::float_(static_cast<double>(std::numeric_limits<T>::epsilon()));
    sub.attr("min") = nb::float_(static_cast<double>(std::numeric_limits<T>::min()));
    sub.attr("max") = nb::float_(static_cast<double>(std::numeric_limits<T>::max()));
}

}  // namespace

void add_float32(nb::module_& m) { add_float_submodule<float>(m, "float32", "This is float32 sub-module."); }

void add_float64(nb::module_& m) { add_float_submodule<double>(m, "float64", "This is float64 sub-module."); }
