"""Forward + inverse real FFT throughput: the C++ plan wrapper against numpy.fft.

Builds the C++ benchmark `fft_throughput` into build-bench/ (CMake option
SDK_BUILD_BENCH=ON), runs it, times numpy.fft.rfft + irfft on the same sizes in
this process (float32 input) and prints both per size with their ratio.

Run: python bench/bench_fft.py
"""
import os
import subprocess
import sys
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")


def wrapper_ns():
    """ns per forward + inverse pair through the wrapper, keyed by size."""
    subprocess.run(
        ["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DSDK_BUILD_BENCH=ON", "-DSDK_BUILD_MODULE=OFF", "-DSDK_BUILD_TESTS=OFF",
         f"-DPython_EXECUTABLE={sys.executable}"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "fft_throughput"], check=True,
                   stdout=subprocess.DEVNULL)
    out = subprocess.run([os.path.join(BUILD, "fft_throughput")], check=True,
                         capture_output=True, text=True).stdout
    return {int(n): float(ns) for n, ns in (line.split() for line in out.splitlines())}


def numpy_ns(n, batches=8):
    """Best ns per numpy rfft + irfft pair over several batches of about 20 ms."""
    x = np.random.default_rng(1).uniform(-1, 1, n).astype(np.float32)
    pairs = max(20, 2_000_000 // n)
    best = float("inf")
    for batch in range(batches):
        start = time.perf_counter_ns()
        for _ in range(pairs):
            np.fft.irfft(np.fft.rfft(x), n)
        ns = (time.perf_counter_ns() - start) / pairs
        if batch > 0:  # the first batch warms up
            best = min(best, ns)
    return best


def main():
    ours = wrapper_ns()
    print(f"{'N':>6} {'wrapper ns':>12} {'numpy ns':>12} {'numpy/wrapper':>14}")
    for n in sorted(ours):
        theirs = numpy_ns(n)
        print(f"{n:>6} {ours[n]:>12.0f} {theirs:>12.0f} {theirs / ours[n]:>14.1f}")
    print(f"(numpy {np.__version__}; one forward + inverse pair per row, best of 7 batches)")


if __name__ == "__main__":
    main()
