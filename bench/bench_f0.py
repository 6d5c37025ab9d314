"""x-realtime factor of import_estimation_f0 on 60 s of speech-like audio at
16 kHz and 44.1 kHz, side by side with Praat's pitch (praat-parselmouth,
Sound.to_pitch) and WORLD's DIO (pyworld.dio) in the same run, all at a 5 ms hop.
The competitors are optional: one that is not installed is skipped with a note
(pip install praat-parselmouth pyworld).

Run: python bench/bench_f0.py
"""
import time

import numpy as np

import sdk_python3_module as sdk
from bench_transform import best_time

SECONDS = 60
RATES = (16000, 44100)


def speech_like(fs, rng):
    """Voiced stretches (gliding harmonic series with a -9 dB/octave tilt)
    alternating with noise and silence."""
    n = fs * SECONDS
    t = np.arange(n) / fs
    f0 = 140 + 60 * np.sin(2 * np.pi * 0.3 * t)
    phase = 2 * np.pi * np.cumsum(f0) / fs
    voiced = np.zeros(n)
    for h in range(1, 40):
        voiced += 10 ** (-9 * np.log2(h) / 20) * np.sin(h * phase) * (h * f0 < 0.45 * fs)
    gate = (np.sin(2 * np.pi * 1.5 * t) > 0).astype(float)
    pause = (np.sin(2 * np.pi * 0.2 * t) > -0.8).astype(float)
    x = (0.1 * voiced * gate + 0.02 * rng.standard_normal(n) * (1 - gate)) * pause
    return x.astype(np.float32)


def competitors():
    found = {}
    try:
        import parselmouth

        found["praat to_pitch"] = lambda x, fs: parselmouth.Sound(x.astype(np.float64), fs).to_pitch(time_step=0.005)
    except ImportError:
        print("note: praat-parselmouth is not installed; Praat's to_pitch is skipped")
    try:
        import pyworld

        found["pyworld dio"] = lambda x, fs: pyworld.dio(x.astype(np.float64), fs, frame_period=5.0)
    except ImportError:
        print("note: pyworld is not installed; WORLD's dio is skipped")
    return found


def main():
    rng = np.random.default_rng(1)
    others = competitors()
    print(f"{'estimator':18s} {'fs':>6s} {'x realtime':>11s} {'time for 60 s':>14s}")
    for fs in RATES:
        x = speech_like(fs, rng)
        runs = {"import_estimation_f0": lambda x=x, fs=fs: sdk.import_estimation_f0(x, float(fs))}
        runs.update({name: (lambda f=f, x=x, fs=fs: f(x, fs)) for name, f in others.items()})
        for name, run in runs.items():
            seconds = best_time(run)
            print(f"{name:18s} {fs:6d} {SECONDS / seconds:11.1f} {seconds * 1000:11.1f} ms")


if __name__ == "__main__":
    main()
