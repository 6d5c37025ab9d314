"""x-realtime factor and peak memory of import_ola on 60 s of 16 kHz audio.

Run: python bench/bench_ola.py
"""
import resource
import time

import numpy as np

import sdk_python3_module as sdk

FS = 16000
SECONDS = 60


def speech_like(rng):
    """Voiced segments (gliding harmonic series) alternating with noise and silence."""
    n = FS * SECONDS
    t = np.arange(n) / FS
    f0 = 120 + 40 * np.sin(2 * np.pi * 0.3 * t)
    phase = 2 * np.pi * np.cumsum(f0) / FS
    voiced = sum(np.sin(k * phase) / k for k in range(1, 30))
    gate = (np.sin(2 * np.pi * 1.5 * t) > 0).astype(float)
    return (0.1 * voiced * gate + 0.02 * rng.standard_normal(n) * (1 - gate)).astype(np.float32)


def measure(name, x, repeats=5):
    sdk.import_ola(x, FS)  # warm-up
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        sdk.import_ola(x, FS)
        best = min(best, time.perf_counter() - start)
    print(f"{name:12s} {SECONDS / best:10.1f} x realtime   ({best * 1000:.1f} ms for {SECONDS} s)")


def main():
    rng = np.random.default_rng(1)
    measure("noise", (0.1 * rng.standard_normal(FS * SECONDS)).astype(np.float32))
    measure("speech-like", speech_like(rng))
    peak_mib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"peak memory (max RSS of this process): {peak_mib:.1f} MiB")


if __name__ == "__main__":
    main()
