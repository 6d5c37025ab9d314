// Sub-modules float32 and float64: size, eps, min (smallest positive normal)
// and max of single and double precision.
#include <limits>
#include <string>

#include "module/bindings.h"

namespace {

// Creates the sub-module "<module name>.<name>" (entered in sys.modules), sets its
// docstring and makes it an attribute of m. Unlike nanobind's def_submodule,
// which ends the process when Python refuses a step, failures raise nb::python_error.
nb::module_ new_submodule(nb::module_& m, const char* name, const char* doc) {
    const char* base = PyModule_GetName(m.ptr());
    if (base == nullptr) throw nb::python_error();
    PyObject* sub = PyImport_AddModule((std::string(base) + "." + name).c_str());  // borrowed
    if (sub == nullptr) throw nb::python_error();
    nb::module_ result = nb::borrow<nb::module_>(sub);
    result.attr("__doc__") = doc;
    m.attr(name) = result;
    return result;
}

template <typename T>
void add_float_submodule(nb::module_& m, const char* name, const char* doc) {
    nb::module_ sub = new_submodule(m, name, doc);
    sub.attr("size") = nb::int_(sizeof(T));
    sub.attr("eps") = nb::float_(static_cast<double>(std::numeric_limits<T>::epsilon()));
    sub.attr("min") = nb::float_(static_cast<double>(std::numeric_limits<T>::min()));
    sub.attr("max") = nb::float_(static_cast<double>(std::numeric_limits<T>::max()));
}

}  // namespace

void add_float32(nb::module_& m) { add_float_submodule<float>(m, "float32", "This is float32 sub-module."); }

void add_float64(nb::module_& m) { add_float_submodule<double>(m, "float64", "This is float64 sub-module."); }
