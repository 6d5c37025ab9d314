"""Time and peak memory of calls at the size bounds, and the memory a
lengthening stretch reserves per second of output.

Each case runs in its own process so that its peak RSS is its own.
Run: python bench/bench_size_bounds.py
"""
import json
import subprocess
import sys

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


if __name__ == "__main__":
    main()
