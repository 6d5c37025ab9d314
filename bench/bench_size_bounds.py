"""Time and peak memory of calls at the size bounds, the memory a
lengthening stretch reserves per second of output, and the worst time per
second of input of import_estimation_f0 at its work bound.

Each short case runs in its own process so that its peak RSS is its own.
Run: python bench/bench_size_bounds.py
"""
import json
import math
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_transform import best_time  # noqa: E402

CASE = r"""
import json, resource, sys, time
import numpy as np
import sdk_python3_module as sdk
fn, n, fs, curves, options = json.loads(sys.argv[1])
x = (0.1 * np.sin(2 * np.pi * 150 * np.arange(n) / fs)).astype(np.float32)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
if fn == "import_transform":
    curves = {k: np.array(v, np.float32) for k, v in curves.items()}
    out = sdk.import_transform(x, fs, curves, **options)[0]
else:
    out = getattr(sdk, fn)(x, fs, **options)
seconds = time.perf_counter() - start
growth = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024
print(json.dumps([seconds, growth, len(out)]))
"""

SHORT = [
    ("import_ola", 1, 16000.0, {}, {"winlen": 65536, "timestep": 4}),
    ("import_ola", 1, 16000.0, {}, {"winlen": 32768, "timestep": 1}),
    ("import_ola", 1, 16000.0, {}, {"winlen": 65536}),
    ("import_ola", 1, 6553600.0, {}, {}),
    ("import_estimation_f0", 64, 16000.0, {}, {"winlen": 65536}),
    ("import_estimation_f0", 64, 1638400.0, {}, {}),
    ("import_transform", 64, 16000.0, {}, {"psf_max": 16, "psf": 16}),
    ("import_transform", 64, 192000.0, {}, {"psf_max": 16, "psf": 16}),
    ("import_transform", 64, 768000.0, {}, {"psf": 2}),
    ("import_transform", 64, 16000.0, {}, {"timestep": 256, "winlen_inner": 7678, "psf_max": 16, "psf": 16}),
    ("import_transform", 64, 16000.0, {}, {"timestep": 5, "winlen_inner": 8000, "psf": 2}),
    ("import_transform", 64, 16000.0, {}, {"winlen_inner": 16384, "psf": 2}),
    ("import_transform", 64, 16000.0, {}, {"timestep": 2, "psf_max": 16, "psf": 16}),
]


def run(case):
    result = subprocess.run([sys.executable, "-c", CASE, json.dumps(case)], capture_output=True, text=True, check=True)
    return json.loads(result.stdout)


F0_WORK_BOUND = 2**26  # winlen^2 / timestep
F0_RATES = (8000.0, 16000.0, 48000.0, 1638400.0)
F0_FRAMES = 400  # frames timed per setting


def f0_seconds_per_sample(fs, winlen, timestep, **options):
    """Best time per input sample of import_estimation_f0 on white noise."""
    import sdk_python3_module as sdk

    n = winlen + timestep * (F0_FRAMES - 1)
    x = (0.1 * np.random.default_rng(0).standard_normal(n)).astype(np.float32)
    run = lambda: sdk.import_estimation_f0(x, fs, winlen=winlen, timestep=timestep,  # noqa: E731
                                           first_frame_at_t0=False, **options)
    return best_time(run, repeats=3) / (F0_FRAMES * timestep)


def f0_work_bound():
    """Worst time per second of input along winlen^2 / timestep = 2^26: for
    each window from 2^4 to 2^16 samples (and one sample more, where the FFT
    doubles) the shortest hop the bound allows, with the default F0 range and
    with the widest one (1 Hz to fs/2)."""
    windows = sorted({w for k in range(4, 17) for w in (2**k, 2**k + 1) if 9 <= w <= 65536})
    ranges = {"default F0 range": {}, "widest F0 range": None}
    for fs in F0_RATES:
        for name, options in ranges.items():
            options = options if options is not None else {"f0_min": 1.0, "f0_max": fs / 2}
            worst = (0.0, 0, 0)
            for winlen in windows:
                timestep = max(1, math.ceil(winlen * winlen / F0_WORK_BOUND))
                worst = max(worst, (f0_seconds_per_sample(fs, winlen, timestep, **options), winlen, timestep))
            t, winlen, timestep = worst
            print(f"  fs={fs:<9.0f} {name:16s} worst {t * fs:7.2f} s per second of input "
                  f"({t * 1e6:6.1f} us per sample) at winlen {winlen}, timestep {timestep}", flush=True)


def main():
    print("short calls at the bounds")
    for case in SHORT:
        seconds, growth, _ = run(case)
        fn, n, fs, _, options = case
        options = json.dumps(options)
        print(f"  {fn:21s} n={n:<3d} fs={fs:<9.0f} {options:70s} {seconds * 1000:8.1f} ms {growth / 2**20:7.1f} MiB")
    print("lengthening stretch (tsf=1), memory per second of output")
    for fs, seconds_in in ((16000.0, 60), (44100.0, 30)):
        seconds, growth, n_out = run(("import_transform", int(fs * seconds_in), fs, {}, {"tsf": 1}))
        per_second = growth / (n_out / fs) / 1e6
        print(f"  fs={fs:<7.0f} {seconds_in} s in, {n_out / fs:.0f} s out: {per_second:.2f} MB per second of output")
    print(f"import_estimation_f0 at winlen^2 / timestep = 2^{math.log2(F0_WORK_BOUND):.0f}, white noise")
    f0_work_bound()


if __name__ == "__main__":
    main()
