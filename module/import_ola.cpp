// import_ola(samples, fs, **options): overlap-add analysis and resynthesis.
#include "module/bindings.h"
#include "module/conversions.h"
#include "speech/run_ola.h"

void add_import_ola(nb::module_& m) {
    m.def(
        "import_ola",
        [](nb::ndarray<> x, float fs, nb::kwargs options) {
            FloatRing in;
            ndarray_to_ring(x, in);
            FloatRing out;
            {
                const OptionMap map = dict_to_string_map(options);
                run_ola(in, out, map, fs);
            }
            return ring_to_ndarray_f32(out);
        },
        nb::rv_policy::take_ownership);
}
