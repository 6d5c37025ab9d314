// eoi() / uneoi(): arm and disarm the SIGINT handler that ends the process.
#include "module/bindings.h"
#include "module/sigint_handler.h"

void add_eoi(nb::module_& m) {
    m.def("eoi", []() { install_sigint_handler(on_sigint); }, nb::rv_policy::take_ownership);
}

void add_uneoi(nb::module_& m) {
    m.def("uneoi", []() { restore_sigint_handler(); }, nb::rv_policy::take_ownership);
}
