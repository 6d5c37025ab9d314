"""Builds and runs bench/transform_probe.cpp, a driver that runs the
transform as import_transform does and reports how many frames each of the
four correction ceilings held (and can run a call without the edge taper or
without the ceilings, for comparison). Used by bench/output_level.py and
bench/pitch_down_harmonics.py; not a bench of its own.

The driver is built into build-probe/ by a small CMake project that adds the
source tree as a subdirectory (the module and the tests are not built).
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-probe")
DRIVER = os.path.join(BUILD, "transform_probe")

PROJECT = """cmake_minimum_required(VERSION 3.18)
project(transform_probe LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
set(SDK_BUILD_MODULE OFF CACHE BOOL "" FORCE)
add_subdirectory("{root}" sdk)
add_compile_options(-fno-fast-math -ffp-contract=off)
add_executable(transform_probe "{root}/bench/transform_probe.cpp")
target_link_libraries(transform_probe PRIVATE sdk_core)
"""


def build():
    """Configures and builds the driver (quick when it is up to date)."""
    source = os.path.join(BUILD, "project")
    os.makedirs(source, exist_ok=True)
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write(PROJECT.format(root=ROOT))
    subprocess.run(["cmake", "-S", source, "-B", os.path.join(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    f"-DPython_EXECUTABLE={sys.executable}"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "transform_probe"], check=True, stdout=subprocess.DEVNULL)


def run(x, fs, options=None, curves=None, taper=True, ceilings=True, prefix=()):
    """Output (float32) and the counts (frames, envelope, band, output, energy,
    winlen, length) of one call; prefix runs the driver under another command."""
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "x.f32"), os.path.join(tmp, "y.f32")
        np.asarray(x, np.float32).tofile(src)
        args = list(prefix) + [DRIVER, src, dst, repr(float(fs))]
        args += [] if taper else ["--no-taper"]
        args += [] if ceilings else ["--no-ceilings"]
        args += [f"{k}={v}" for k, v in (options or {}).items()]
        args += [f"curve:{k}=" + ",".join(repr(float(v)) for v in vs) for k, vs in (curves or {}).items()]
        proc = subprocess.run(args, capture_output=True, text=True)
        if proc.returncode != 0:
            raise RuntimeError(f"{args}: {proc.stderr}")
        counts = json.loads(proc.stdout.strip().splitlines()[-1])
        return np.fromfile(dst, np.float32), counts
