// import_estimation_f0(samples, fs, **options): F0 and voicing per frame.
#include "module/bindings.h"
#include "module/conversions.h"
#include "speech/run_estimation_f0.h"

void add_import_estimation_f0(nb::module_& m) {
    m.def(
        "import_estimation_f0",
        [](nb::ndarray<> x, float fs, nb::kwargs options) {
            FloatRing in;
            ndarray_to_ring(x, in);
            CurveMap curves;
            FloatRing out;
            {
                const OptionMap map = dict_to_string_map(options);
                run_estimation_f0(in, out, curves, map, fs);
            }
            return ring_to_ndarray_f32(out);
        },
        nb::rv_policy::take_ownership);
}
