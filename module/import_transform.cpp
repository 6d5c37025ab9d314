// import_transform(samples, fs, curves, **options): the spectral speech
// transform; returns [signal, score].
#include "module/bindings.h"
#include "module/conversions.h"
#include "module/curve_buffers.h"
#include "speech/transform/run_transform.h"

namespace {

// The docstring is what Python's help() shows for import_transform; its key names (tsfs_ts,
// tsfs_vs and so on) are the ones the curve loading below reads.
const char* const kDoc =
    "Spectral speech transform of mono samples: time stretch, pitch scaling,\n"
    "target F0, envelope, band equalisation, phase randomisation, soft clipper.\n"
    "\n"
    "Arguments, positional: samples (a writable float32 or float64 array),\n"
    "fs (the sample rate in Hz), curves (a dict, may be empty: times under\n"
    "\"tsfs_ts\", \"psfs_ts\", \"set_f0s_ts\" in seconds and values under the\n"
    "same names ending in \"_vs\"); then options as keyword arguments\n"
    "(tsf, psf, set_f0, esf, eq, clipper_knee, ...).\n"
    "\n"
    "Returns a list [signal, score]: the transformed samples as a read-only\n"
    "float32 array, and the share of frames whose lag alignment succeeded as a\n"
    "float (-1.0 when no frame was scored).\n"
    "\n"
    "Options: see the README.";

}  // namespace

void add_import_transform(nb::module_& m) {
    m.def(
        "import_transform",
        [](nb::ndarray<> x, float fs, nb::dict curves, nb::kwargs options) -> nb::object {
            // The input samples are copied into a ring, and out is an empty ring that
            // run_transform fills with the transformed signal.
            FloatRing in;
            ndarray_to_ring(x, in);
            FloatRing out;
            CurveStore store;
            // All three curve families go into one store, and run_transform reads it through
            // store.map.
            load_curve_buffers(curves, "tsfs", store);
            load_curve_buffers(curves, "psfs", store);
            load_curve_buffers(curves, "set_f0s", store);
            // The score stays -1 unless run_transform writes a share through the pointer.
            float score = -1.0f;
            {
                // The block ends the option map's life as soon as run_transform returns, before
                // the Python result is built.
                const OptionMap map = dict_to_string_map(options);
                run_transform(in, out, &score, store.map, map, fs);
            }
            nb::list result;
            result.append(nb::cast(ring_to_ndarray_f32(out)));
            // The single-precision score is widened to double because a Python float holds a
            // double.
            result.append(nb::float_(static_cast<double>(score)));
            return std::move(result);
        },
        kDoc, nb::rv_policy::take_ownership);
}
