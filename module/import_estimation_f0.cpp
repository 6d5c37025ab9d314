// import_estimation_f0(samples, fs, **options): F0 and voicing per frame.
#include "module/bindings.h"
#include "module/conversions.h"
#include "speech/pitch/run_estimation_f0.h"

namespace {

const char* const kDoc =
    "Frame-by-frame F0 and voicing estimation of mono samples.\n"
    "\n"
    "Arguments, positional: samples (a writable float32 or float64 array),\n"
    "fs (the sample rate in Hz); then options as keyword arguments\n"
    "(first_frame_at_t0, winlen, timestep, f0_min, f0_max).\n"
    "\n"
    "Returns a read-only float32 array of three values per frame, frame after\n"
    "frame: time in seconds, F0 in Hz (0 when the frame has no F0) and the\n"
    "voicing degree in [0, 1]; reshape(-1, 3) gives one row per frame.\n"
    "\n"
    "Options: see the README.";

}  // namespace

void add_import_estimation_f0(nb::module_& m) {
    m.def(
        "import_estimation_f0",
        [](nb::ndarray<> x, float fs, nb::kwargs options) {
            // The array and the options are checked before the samples are
            // copied: an input with too many frames is refused at once.
            const int32_t n = sample_count(x);
            CurveMap curves;
            FloatRing out;
            {
                const OptionMap map = dict_to_string_map(options);
                check_f0_frame_count(n, read_f0_params(map, fs));
                FloatRing in;
                ndarray_to_ring(x, in);
                run_estimation_f0(in, out, curves, map, fs);
            }
            return ring_to_ndarray_f32(out);
        },
        kDoc, nb::rv_policy::take_ownership);
}
