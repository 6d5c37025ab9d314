"""Time of import_ola on 10 million samples per element type and layout:
contiguous, at a byte offset that misaligns the elements, and every other
element. The differences between rows are the cost of reading the array.

Run: python bench/bench_conversions.py
"""
import os
import sys

import numpy as np

import sdk_python3_module as sdk

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_transform import best_time  # noqa: E402

FS = 16000.0
N = 10_000_000


def misaligned(x):
    """A copy of x whose data start one byte past an element boundary."""
    raw = np.zeros(x.nbytes + 1, np.uint8)
    y = raw[1:].view(x.dtype)
    y[:] = x
    return y


def measure(name, x):
    best = best_time(lambda: sdk.import_ola(x, FS), repeats=7)
    print(f"{name:22s} {best * 1000:8.1f} ms")


def main():
    x64 = 0.1 * np.random.default_rng(1).standard_normal(N)
    for x in (x64.astype(np.float32), x64):
        kind = x.dtype.name
        measure(f"{kind} contiguous", x)
        measure(f"{kind} misaligned", misaligned(x))
        measure(f"{kind} every other", np.repeat(x, 2)[::2])


if __name__ == "__main__":
    main()
