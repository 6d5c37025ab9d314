// import_ola(samples, fs, **options): overlap-add analysis and resynthesis.
#include "module/bindings.h"
#include "module/conversions.h"
#include "speech/framing/run_ola.h"

namespace {

const char* const kDoc =
    "Overlap-add analysis and resynthesis of mono samples.\n"
    "\n"
    "Arguments, positional: samples (a writable float32 or float64 array),\n"
    "fs (the sample rate in Hz); then options as keyword arguments\n"
    "(first_frame_at_t0, winlen, timestep).\n"
    "\n"
    "Returns a read-only float32 array as long as samples; with the default\n"
    "processing it reproduces the input to within single-precision rounding.\n"
    "\n"
    "Options: see the README.";

}  // namespace

void add_import_ola(nb::module_& m) {
    m.def(
        "import_ola",
        [](nb::ndarray<> x, float fs, nb::kwargs options) {
            // Unlike import_estimation_f0, this copies the samples before it reads the options, so
            // an array error is raised before any option error.
            FloatRing in;
            ndarray_to_ring(x, in);
            FloatRing out;
            {
                const OptionMap map = dict_to_string_map(options);
                run_ola(in, out, map, fs);
            }
            // The result is a new copy owned by its capsule, and take_ownership hands that array
            // to Python.
            return ring_to_ndarray_f32(out);
        },
        kDoc, nb::rv_policy::take_ownership);
}
