"""Instruction counts of the module's operations, build against build.

Counts the instructions that valgrind's callgrind tool sees inside
run_transform and run_estimation_f0 (everything they call included, Python
and NumPy excluded) for a few fixed calls on 3 s of 16 kHz speech-like audio
(tests/python/speech_like.py). Unlike timings, the counts repeat exactly for
the same binary and input however busy the machine is, so small changes of
speed show up between two builds.

Run: python bench/instruction_counts.py BUILD_DIR [BUILD_DIR ...]
     (each directory holds a built sdk_python3_module*.so, e.g. build/python;
     needs valgrind: apt-get install valgrind)
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
from speech_like import speech_like  # noqa: E402

FS = 16000
# name -> (function, curves, options)
CASES = {
    "transform defaults": ("import_transform", {}, {}),
    "transform tsf 1": ("import_transform", {}, {"tsf": 1}),
    "transform tsf -0.5": ("import_transform", {}, {"tsf": -0.5}),
    "transform psf 1.5": ("import_transform", {}, {"psf": 1.5}),
    "transform psf 0.8": ("import_transform", {}, {"psf": 0.8}),
    "transform set_f0 150": ("import_transform", {}, {"set_f0": 150}),
    "transform tsfs curve": ("import_transform",
                             {"tsfs_ts": [0.0, 1.5, 3.0], "tsfs_vs": [0.5, -0.3, 1.0]}, {}),
    "f0 defaults": ("import_estimation_f0", None, {}),
}
COLLECT = {"import_transform": "*run_transform*", "import_estimation_f0": "*run_estimation_f0*"}

CHILD = r"""
import sys
import numpy as np
sys.path.insert(0, sys.argv[1])
import sdk_python3_module as sdk
x = np.load(sys.argv[2])
function, curves, options = eval(sys.argv[3])
if curves is None:
    getattr(sdk, function)(x, %d.0, **options)
else:
    curves = {k: np.array(v, np.float32) for k, v in curves.items()}
    getattr(sdk, function)(x, %d.0, curves, **options)
""" % (FS, FS)


def count(build, samples_path, case, tmp):
    function, curves, options = CASES[case]
    out = os.path.join(tmp, "callgrind.out")
    cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", f"--toggle-collect={COLLECT[function]}",
           sys.executable, "-c", CHILD, build, samples_path, repr((function, curves, options))]
    proc = subprocess.run(cmd, capture_output=True, text=True, env={**os.environ, "PYTHONPATH": ""})
    if proc.returncode != 0:
        raise SystemExit(f"{case} with {build} failed:\n{proc.stderr[-2000:]}")
    with open(out) as f:
        text = f.read()
    match = re.search(r"^summary:\s*(\d+)", text, re.M) or re.search(r"^totals:\s*(\d+)", text, re.M)
    return int(match.group(1))


def main(builds):
    for b in builds:
        if not glob.glob(os.path.join(b, "sdk_python3_module*.so")):
            raise SystemExit(f"no sdk_python3_module*.so in {b}")
    x, _ = speech_like(FS, rng=np.random.default_rng(3), repeats=2)
    x = x[: 3 * FS]
    with tempfile.TemporaryDirectory() as tmp:
        samples = os.path.join(tmp, "x.npy")
        np.save(samples, x)
        print("case".ljust(24) + "".join(os.path.relpath(b)[-28:].rjust(30) for b in builds))
        for case in CASES:
            counts = [count(b, samples, case, tmp) for b in builds]
            cells = [f"{counts[0]:>30,}"]
            cells += [f"{c:,} ({100.0 * (c - counts[0]) / counts[0]:+.2f} %)".rjust(30) for c in counts[1:]]
            print(case.ljust(24) + "".join(cells), flush=True)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    main(sys.argv[1:])
