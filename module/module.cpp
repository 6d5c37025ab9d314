// Module entry: single-phase initialisation of sdk_python3_module.
#include <Python.h>

#include <exception>

#include "module/bindings.h"

// Creates the module's names in their published order.
void init_module(nb::module_& m) {
    // Each add_ call binds one name on m; an exception from any of them stops the import through
    // the handler in PyInit_sdk_python3_module.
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

static const char module_doc[] =
    "Speech signal processing on NumPy arrays of mono samples.\n"
    "\n"
    "import_ola(samples, fs, **options): overlap-add analysis and resynthesis.\n"
    "import_estimation_f0(samples, fs, **options): time, F0 and voicing per frame.\n"
    "import_transform(samples, fs, curves, **options): spectral speech transform,\n"
    "    returns [signal, score].\n"
    "db2lin(x), lin2db(x): dB conversions; eoi(), uneoi(): SIGINT handler;\n"
    "float32, float64: precision constants; import_version, import_info_str.\n"
    "\n"
    "Samples are float32 or float64 arrays; results are read-only float32 arrays.\n"
    "Arguments are positional, options are keyword arguments.\n"
    "Options: see the README, which an installed package also carries as its\n"
    "description: importlib.metadata.metadata(\"sdk_python3_module\").get_payload().";

// An m_size of -1 declares that the module keeps its state in globals, so it does not support
// sub-interpreters; nanobind's free hook runs when the module object is freed.
static PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "sdk_python3_module", module_doc, -1, nullptr,
    nullptr, nullptr, nullptr, nanobind::detail::nb_module_free};

extern "C" NB_EXPORT PyObject* PyInit_sdk_python3_module() {
    PyObject* module = PyModule_Create(&module_definition);
    // PyModule_Create has already set the Python error, so returning null passes that error on.
    if (!module) return nullptr;
    try {
        // nanobind's own set-up runs on the new module before any name is bound to it.
        nanobind::detail::nb_module_exec(nullptr, module);
        // borrow takes its own reference, so the creation reference stays with this function and
        // is either returned or dropped.
        nb::module_ m = nb::borrow<nb::module_>(module);
        init_module(m);
    } catch (const std::exception& e) {  // Python errors too: the import fails with ImportError
        // The C++ message becomes the text of the ImportError.
        PyErr_SetString(PyExc_ImportError, e.what());
        // This drops the creation reference, which frees the half-filled module.
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
