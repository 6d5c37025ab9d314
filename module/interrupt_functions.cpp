// eoi() / uneoi(): arm and disarm the SIGINT handler that ends the process.
#include "module/bindings.h"
#include "module/sigint_handler.h"

void add_eoi(nb::module_& m) {
    // install_sigint_handler returns at once when a handler is already armed, so a second eoi()
    // keeps the disposition remembered by the first one.
    m.def("eoi", []() { install_sigint_handler(on_sigint); },
          "Installs a SIGINT handler that prints \"Caught signal 2\" and ends the\n"
          "process with status 1 (Ctrl-C then stops even inside a long call).\n"
          "\n"
          "No arguments. Returns None. uneoi() removes the handler.\n"
          "\n"
          "See the README.",
          nb::rv_policy::take_ownership);
}

void add_uneoi(nb::module_& m) {
    // Without a prior eoi() this does nothing; after it, the full previous sigaction is put back,
    // flags included.
    m.def("uneoi", []() { restore_sigint_handler(); },
          "Removes the SIGINT handler installed by eoi() and restores the one that\n"
          "was in place before.\n"
          "\n"
          "No arguments. Returns None.\n"
          "\n"
          "See the README.",
          nb::rv_policy::take_ownership);
}
