// import_transform(samples, fs, curves, **options): the spectral speech
// transform; returns [signal, score].
#include "module/bindings.h"
#include "module/conversions.h"
#include "module/curve_buffers.h"
#include "speech/run_transform.h"

void add_import_transform(nb::module_& m) {
    m.def(
        "import_transform",
        [](nb::ndarray<> x, float fs, nb::dict curves, nb::kwargs options) -> nb::object {
            FloatRing in;
            ndarray_to_ring(x, in);
            FloatRing out;
            CurveStore store;
            load_curve_buffers(curves, "tsfs", store);
            load_curve_buffers(curves, "psfs", store);
            load_curve_buffers(curves, "set_f0s", store);
            float score = -1.0f;
            {
                const OptionMap map = dict_to_string_map(options);
                run_transform(in, out, &score, store.map, map, fs);
            }
            nb::list result;
            result.append(nb::cast(ring_to_ndarray_f32(out)));
            result.append(nb::float_(static_cast<double>(score)));
            return std::move(result);
        },
        nb::rv_policy::take_ownership);
}
