// Module entry: single-phase initialisation of sdk_python3_module.
#include <Python.h>

#include <exception>

#include "module/bindings.h"

// Creates the module's names in their published order.
void init_module(nb::module_& m) {
    add_import_version(m);
    add_eoi(m);
    add_uneoi(m);
    add_import_info_str(m);
    add_float32(m);
    add_float64(m);
    add_db2lin(m);
    add_lin2db(m);
    add_import_transform(m);
    add_import_ola(m);
    add_import_estimation_f0(m);
}

static PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "sdk_python3_module", nullptr, -1, nullptr,
    nullptr, nullptr, nullptr, nanobind::detail::nb_module_free};

extern "C" NB_EXPORT PyObject* PyInit_sdk_python3_module() {
    PyObject* module = PyModule_Create(&module_definition);
    if (!module) return nullptr;
    try {
        nanobind::detail::nb_module_exec(nullptr, module);
        nb::module_ m = nb::borrow<nb::module_>(module);
        init_module(m);
    } catch (const std::exception& e) {  // nb::python_error included: the import fails with ImportError
        PyErr_SetString(PyExc_ImportError, e.what());
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
