"""How exactly import_ola gives its input back, and where its framing stops.

The error of each output sample is counted in units in the last place (ULP)
of the input sample: |y - x| / spacing(x), spacing being the gap between
float32 |x| and the next float32 up (numpy.spacing). A sample is exact when
y == x bit for bit. Inputs are deterministic: 10 s of white noise of unit
variance (seeds 1 to 4; the framings are timed on seed 1) and, at 16 and 44.1 kHz, 10 s of the speech-like signal of
tests/python/speech_like.py (which holds digital silence).

Sections:
- rates: the default framing (10 ms window, 5 ms hop) at 8 to 96 kHz;
- framings: other windows and hops at 16 kHz (overlap = winlen / timestep),
  with the time per second of input (best of 3) and the largest error over
  the first and last winlen samples (ends) against the rest (middle);
- limits: the framing bounds, each tried just inside and just outside.

Run: python bench/ola_rounding.py [rates] [framings] [limits]
     (no argument: every section; the built module on PYTHONPATH)
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
sys.path.insert(0, HERE)
from bench_transform import best_time  # noqa: E402
from speech_like import speech_like  # noqa: E402

import sdk_python3_module as sdk  # noqa: E402

SECONDS = 10
SEEDS = (1, 2, 3, 4)  # white noise of the rates section: 4 x 10 s per rate


def white(fs, seed=1):
    return np.random.default_rng(seed).standard_normal(SECONDS * fs).astype(np.float32)


def speech(fs):
    cycle, _ = speech_like(fs)
    x, _ = speech_like(fs, rng=np.random.default_rng(3), repeats=int(np.ceil(SECONDS * fs / len(cycle))))
    return x[: SECONDS * fs]


def errors(x, y):
    """Per-sample error in ULP of the input sample (zeros: 0 if exact, inf if not)."""
    x64, y64 = x.astype(np.float64), y.astype(np.float64)
    diff = np.abs(y64 - x64)
    with np.errstate(divide="ignore", invalid="ignore"):
        ulp = np.where(x == 0, np.where(diff == 0, 0.0, np.inf), diff / np.spacing(np.abs(x)).astype(np.float64))
    return ulp, diff


def row(label, x, y, extra=""):
    ulp, diff = errors(x, y)
    zeros = x == 0
    zero_note = f"  {np.sum(zeros)} zeros, {np.sum(y[zeros] != 0)} not 0 out" if zeros.any() else ""
    print(f"{label:34s} {ulp.max():7.0f} {np.mean(ulp == 0):8.1%} {np.mean(ulp <= 1):8.1%} "
          f"{diff.max():10.2e}{extra}{zero_note}")


HEADER = f"{'':34s} {'max ULP':>7s} {'exact':>8s} {'<=1 ULP':>8s} {'max |y-x|':>10s}"


def rates():
    print(f"== default framing (window fs x 0.01, hop fs x 0.005): white noise {len(SEEDS)} x {SECONDS} s, "
          f"speech-like {SECONDS} s")
    print(HEADER)
    for fs in (8000, 16000, 22050, 32000, 44100, 48000, 96000):
        w, h = int(fs * 0.01), int(fs * 0.005)
        x = np.concatenate([white(fs, seed) for seed in SEEDS])
        y = np.concatenate([sdk.import_ola(white(fs, seed), fs) for seed in SEEDS])
        row(f"{fs} Hz white noise ({w}/{h})", x, y)
        if fs in (16000, 44100):
            x = speech(fs)
            row(f"{fs} Hz speech-like ({w}/{h})", x, sdk.import_ola(x, fs))


def framings():
    fs = 16000
    x = white(fs)
    print(f"\n== other framings at {fs} Hz, white noise: errors over {len(SEEDS)} x {SECONDS} s ({len(SEEDS)} x 1 s "
          f"where the hop is 1 sample), time on seed {SEEDS[0]}")
    print(HEADER + f" {'overlap':>8s} {'ms per s':>9s} {'ends / middle':>13s}")
    cases = [(160, 160, True), (320, 320, True), (65536, 65536, True), (2, 1, True), (3, 1, True),
             (160, 80, True), (160, 80, False), (161, 80, True), (320, 160, True), (400, 200, True),
             (400, 100, True), (640, 160, True), (640, 80, True), (1024, 64, True), (4096, 64, True),
             (65536, 4096, True), (999, 7, True), (2048, 4, True), (32768, 1, True)]
    for winlen, hop, t0 in cases:
        n = fs if hop == 1 else len(x)
        first = x[:n]
        seconds = best_time(lambda: sdk.import_ola(first, fs, winlen=winlen, timestep=hop, first_frame_at_t0=t0))
        inputs = [white(fs, seed)[:n] for seed in SEEDS]
        outputs = [sdk.import_ola(xi, fs, winlen=winlen, timestep=hop, first_frame_at_t0=t0) for xi in inputs]
        edge = min(winlen, n // 4)
        ends = middle = 0.0
        for xi, y in zip(inputs, outputs):
            ulp, _ = errors(xi, y)
            ends = max(ends, ulp[:edge].max(), ulp[-edge:].max())
            middle = max(middle, ulp[edge:-edge].max())
        label = f"winlen {winlen}, timestep {hop}" + ("" if t0 else ", t0 off")
        row(label, np.concatenate(inputs), np.concatenate(outputs),
            f" {winlen / hop:8.1f} {1000 * seconds * fs / n:9.1f} {f'{ends:.0f} / {middle:.0f}':>13s}")


def limits():
    print("\n== framing limits (1 s of noise; 'accepted' or the error's first words)")
    x = white(16000)[:16000]
    cases = [
        ({"winlen": 2, "timestep": 1}, 16000), ({"winlen": 1, "timestep": 1}, 16000),
        ({"winlen": 65536, "timestep": 4096}, 16000), ({"winlen": 65537, "timestep": 4096}, 16000),
        ({"winlen": 400, "timestep": 400}, 16000), ({"winlen": 400, "timestep": 401}, 16000),
        ({"winlen": 32768, "timestep": 1}, 16000), ({"winlen": 32769, "timestep": 1}, 16000),
        ({"winlen": 65536, "timestep": 4}, 16000), ({"winlen": 65536, "timestep": 3}, 16000),
        ({}, 200), ({}, 199), ({}, 6553600), ({}, 6553700),
        ({"winlen": 100, "timestep": 50}, 100),
    ]
    for options, fs in cases:
        try:
            sdk.import_ola(x, float(fs), **options)
            outcome = "accepted"
        except (ValueError, IndexError) as e:
            outcome = f"{type(e).__name__}: {str(e)[:70]}"
        label = ", ".join(f"{k}={v}" for k, v in options.items()) or "defaults"
        print(f"  fs {fs:>7d}, {label:30s} {outcome}")


SECTIONS = {"rates": rates, "framings": framings, "limits": limits}

if __name__ == "__main__":
    print(f"import_ola, module {sdk.import_version}, numpy {np.__version__}")
    for name in sys.argv[1:] or list(SECTIONS):
        SECTIONS[name]()
