"""How far the transform's input bound of 2^32 lies below the first
single-precision overflow.

Builds the C++ driver `transform_overflow` into build-bench/ (CMake option
SDK_BUILD_BENCH=ON), which runs the transform with overflow trapped on every
floating-point operation. For 15 signals, each scaled to a peak of 2^k, under
20 settings at 16 kHz and 8 of them at 8 and 44.1 kHz, it checks that nothing
overflows at 2^32 and finds the smallest k at which something does, and
where. Prints the cases whose first overflow comes lowest, then a summary.

Run: python bench/sample_bound_margin.py
"""
import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
DRIVER = os.path.join(BUILD, "transform_overflow")
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))
from speech_like import speech_like  # noqa: E402

SETTINGS = [
    {}, {"psf": 0.5}, {"psf": 0.7}, {"psf": 1.25, "psf_max": 16}, {"psf": 2}, {"psf": 16, "psf_max": 16},
    {"psf": 0.0625}, {"esf": 0.5}, {"esf": 2}, {"esf": 4}, {"set_f0": 60}, {"set_f0": 400, "psf_max": 16},
    {"eq": "false", "psf": 0.5}, {"psf": 1.5, "phase_rand_std": 1}, {"tsf": 1, "psf": 0.8},
    {"tsf": -0.5, "psf": 1.3}, {"winlen_inner": 4096, "psf": 0.6}, {"timestep": 7, "winlen_inner": 7, "psf": 2},
    {"es_order_cst_f0": 1, "psf": 0.7}, {"clipper_knee": 0.5, "psf": 0.7},
]
RATES = {16000: SETTINGS, 8000: SETTINGS[:8], 44100: SETTINGS[:8]}


def signals(fs):
    """Name -> one second (or less) of float32 samples peaking at 1."""
    t = np.arange(fs) / fs
    s = {
        "sweep": np.sin(2 * np.pi * np.cumsum(np.geomspace(50, 3250, int(0.65 * fs))) / fs),
        "noise": np.random.default_rng(0).standard_normal(fs),
        "alternating": np.where(np.arange(fs) % 2, -1.0, 1.0),
        "clicks": (np.arange(fs) % int(0.05 * fs) == 0).astype(float),
        "click": (np.arange(fs) == fs // 2).astype(float),
        "tone 220 Hz": np.sin(2 * np.pi * 220 * t),
        "tone 5 kHz": np.sin(2 * np.pi * min(5000, 0.4 * fs) * t),
        "square 82.41 Hz": np.sign(np.sin(2 * np.pi * 82.41 * t)),
        "sawtooth 110 Hz": 2 * ((110 * t) % 1) - 1,
        "pulses 80 Hz": sum(np.cos(2 * np.pi * 80 * k * t) for k in range(1, int(0.45 * fs / 80))),
        "harmonics 120 Hz": sum(np.sin(2 * np.pi * 120 * k * t) / k for k in range(1, 30)),
        "speech-like": speech_like(fs, rng=np.random.default_rng(1))[0],
    }
    voice = np.zeros(fs)
    voice[int(0.3 * fs):int(0.6 * fs)] = s["harmonics 120 Hz"][:int(0.6 * fs) - int(0.3 * fs)]
    s["voice in silence"] = voice
    bursts = np.zeros(fs)
    for i, f in enumerate((700, 2300, 1100, 4700 if fs > 10000 else 3000, 3100, 1700)):
        start, stop = int(i * 0.15 * fs), int((i * 0.15 + 0.1) * fs)
        bursts[start:stop] = np.sin(2 * np.pi * f * t[:stop - start])
    s["tone bursts"] = bursts
    s["noise burst"] = np.where((t > 0.4) & (t < 0.45), s["noise"], 0.0)
    return {name: (x / np.abs(x).max()).astype(np.float32) for name, x in s.items()}


def overflow_at(path, fs, options, exponent):
    """None when nothing overflows at a peak of 2^exponent, else the function that overflowed."""
    args = [DRIVER, path, repr(2.0 ** exponent), str(fs)] + [f"{k}={v}" for k, v in options.items()]
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode == 0:
        count, non_finite = run.stdout.split()
        assert non_finite == "0", f"non-finite output without an overflow: {args}"
        return None
    if run.returncode != 3:
        raise RuntimeError(f"{args}: {run.stderr}")
    frames = [line.split("(")[1].split("+")[0] for line in run.stderr.splitlines() if "(_Z" in line]
    names = subprocess.run(["c++filt"], input="\n".join(frames), capture_output=True, text=True).stdout
    return next((n.split("(")[0] for n in names.splitlines() if "on_overflow" not in n), "?")


def first_overflow(case):
    path, fs, options = case
    assert overflow_at(path, fs, options, 32) is None, f"overflow at 2^32: {case}"
    lo, hi = 32, 128
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if overflow_at(path, fs, options, mid):
            hi = mid
        else:
            lo = mid
    return hi, (overflow_at(path, fs, options, hi) if hi < 128 else None)


def main():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DSDK_BUILD_BENCH=ON", "-DSDK_BUILD_MODULE=OFF", "-DSDK_BUILD_TESTS=OFF",
                    f"-DPython_EXECUTABLE={sys.executable}"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "transform_overflow"], check=True,
                   stdout=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory() as folder:
        cases, labels = [], []
        for fs, settings in RATES.items():
            for name, x in signals(fs).items():
                path = os.path.join(folder, f"{name} {fs}.f32")
                x.tofile(path)
                for options in settings:
                    cases.append((path, fs, options))
                    labels.append(f"{name} at {fs} Hz, {options or 'defaults'}")
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            results = list(pool.map(first_overflow, cases))
    order = sorted(range(len(cases)), key=lambda i: results[i][0])
    print("first overflow (peak 2^k)  where  case")
    for i in order[:15]:
        print(f"2^{results[i][0]:<4} {results[i][1]:<32} {labels[i]}")
    lowest = results[order[0]][0]
    print(f"\n{len(cases)} cases: no overflow at 2^32; the first overflow at 2^{lowest} or above "
          f"(a margin of 2^{lowest - 32}).")
    print("first overflows by function:", dict(collections.Counter(w for _, w in results)))


if __name__ == "__main__":
    main()
