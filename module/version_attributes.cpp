// import_version and import_info_str: the module's version and information texts.
#include "module/bindings.h"
#include "module/version_info.h"

void add_import_version(nb::module_& m) { m.attr("import_version") = kModuleVersion; }

void add_import_info_str(nb::module_& m) { m.attr("import_info_str") = nb::str(info_text().c_str()); }
