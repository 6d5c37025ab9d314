"""Band-limited voices pitched down: how much of the output's energy stays on
the harmonics, whether Praat finds the F0, and the cost of the edge taper.

1. The set: steady voices with nothing above 3 kHz (every harmonic of F0
   below 3 kHz, equal in level at the source, through the formants of /a/ or
   /i/ of tests/python/speech_like.py), F0 80, 100, 120, 150, 180 and 220 Hz,
   random or zero harmonic phases (zero: cosines, a pulse-like wave), at 16,
   22.05, 44.1 and 48 kHz, pitched down by psf 0.6, 0.7, 0.8 and 0.9 (only to
   an F0 of 50 Hz or more), psf_max 1 and 2, esp on and off: 1472 calls. Each
   call is also run without the edge taper (bench/transform_probe.cpp
   --no-taper: the frame and untapered frame ends of a call that had no
   taper).
   Energy on the harmonics: the share of the power of one second of steady
   output (0.45 s to 1.45 s of a 1.6 s input; Hann window, 1 Hz bins) within
   4 Hz of the multiples of the output F0, which is searched within 0.5 % of
   the expected one (the lag alignment moves it by about 0.2 %).
   Praat (praat-parselmouth, to_pitch_ac with a 40-600 Hz range and 10 ms
   steps): the share of frames whose F0 is within 5 % of the expected one;
   the mean harmonics-to-noise ratio (to_harmonicity_cc, minimum pitch 40 Hz).
2. The calls of the C++ test (tests/cpp/test_transform_pitch_down.cpp):
   30 harmonics of 100 Hz through /i/ formants, zero and random phases, at 16
   and 44.1 kHz, with and without the taper.
4. Voices lowered below 60 Hz: F0 80, 90 and 100 Hz by psf 0.5 to 0.7,
   psf_max 1, at 16 and 44.1 kHz, /a/ and /i/, random and zero phases.
3. Cost (needs valgrind): instructions of the whole call under callgrind on
   3 s of speech-like audio, with the taper and without it.

Inputs are deterministic (fixed seeds). Run from the top of the source tree:
    PYTHONPATH=build/python python bench/pitch_down_harmonics.py [1] [2] [3] [4]
(the module on PYTHONPATH; builds the probe driver into build-probe/; parts 1
and 2 need praat-parselmouth: pip install praat-parselmouth).
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
sys.path.insert(0, HERE)
import probe  # noqa: E402
from speech_like import VOWEL_A, VOWEL_I, formant_gain, speech_like  # noqa: E402

import sdk_python3_module as sdk  # noqa: E402

WORKERS = 6
SECONDS = 1.6
STEADY = (0.45, 1.45)
F0S = (80.0, 100.0, 120.0, 150.0, 180.0, 220.0)
RATES = (16000, 22050, 44100, 48000)
RATIOS = (0.6, 0.7, 0.8, 0.9)
VOWELS = {"/a/": VOWEL_A, "/i/": VOWEL_I}


def voice(f0, fs, formants, phases, top=3000.0, harmonics=None, seconds=SECONDS):
    """A steady voice: harmonics of f0 below top (or the first `harmonics`),
    equal at the source, through the formants; peak 0.5."""
    t = np.arange(int(seconds * fs)) / fs
    count = harmonics if harmonics else int(np.ceil(top / f0)) - 1
    rng = np.random.default_rng(3)
    x = np.zeros(len(t))
    for k in range(1, count + 1):
        phase = rng.uniform(0, 2 * np.pi) if phases == "random" else 0.0
        x += formant_gain(np.array(k * f0), formants) * np.cos(2 * np.pi * k * f0 * t + phase)
    return (0.5 * x / np.abs(x).max()).astype(np.float32)


def harmonic_share(y, fs, f0):
    """Share of the power of the steady second of y within 4 Hz of the
    harmonics of the best F0 within 0.5 % of f0."""
    a, b = int(STEADY[0] * fs), int(STEADY[1] * fs)
    seg = y[a:b].astype(np.float64)
    power = np.abs(np.fft.rfft(seg * np.hanning(len(seg)))) ** 2
    freqs = np.fft.rfftfreq(len(seg), 1 / fs)
    total = power[freqs > 20].sum()
    best = 0.0
    for step in range(-10, 11):
        f = f0 * (1 + 0.0005 * step)
        near = np.abs(freqs - f * np.round(freqs / f)) <= 4.0
        near &= freqs > f / 2
        best = max(best, power[near].sum() / total)
    return best


def praat(y, fs, f0):
    import parselmouth
    a, b = int(STEADY[0] * fs), int(STEADY[1] * fs)
    sound = parselmouth.Sound(y[a:b].astype(np.float64), sampling_frequency=fs)
    track = sound.to_pitch_ac(time_step=0.01, pitch_floor=40.0, pitch_ceiling=600.0).selected_array["frequency"]
    right = float(np.mean(np.abs(track / f0 - 1) <= 0.05))
    voiced = track[track > 0]
    median = float(np.median(voiced)) if len(voiced) else 0.0
    hnr = sound.to_harmonicity_cc(time_step=0.01, minimum_pitch=40.0).values[0]
    hnr = float(np.mean(hnr[hnr > -200])) if np.any(hnr > -200) else float("nan")
    return right, median, hnr


def measure(case):
    f0, fs, ratio, vowel_name, phases, psf_max, esp = case
    x = voice(f0, fs, VOWELS[vowel_name], phases)
    options = {"psf": ratio, "psf_max": psf_max, "esp": esp}
    y, _ = sdk.import_transform(x, fs, {}, **options)
    z, counts = probe.run(x, fs, {k: str(v).lower() if isinstance(v, bool) else v for k, v in options.items()},
                          taper=False)
    out_f0 = f0 * ratio
    return case, {"now": harmonic_share(y, fs, out_f0), "before": harmonic_share(z, fs, out_f0),
                  "praat": praat(y, fs, out_f0), "praat_before": praat(z, fs, out_f0)}


def summary_row(label, rows, key):
    v = np.array([r[key] for _, r in rows])
    return f"| {label} | {len(v)} | {100 * v.min():.1f} % | {100 * np.median(v):.1f} % | {100 * np.mean(v >= 0.99):.0f} % |"


def part_set():
    cases = [(f0, fs, ratio, vname, phases, psf_max, esp)
             for f0 in F0S for fs in RATES for ratio in RATIOS if f0 * ratio >= 50.0
             for vname in VOWELS for phases in ("random", "zero") for psf_max in (1.0, 2.0) for esp in (True, False)]
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        results = list(pool.map(measure, cases, chunksize=2))
    print(f"## 1. Band-limited voices pitched down ({len(results)} calls)\n")
    print("Energy on the harmonics: calls, minimum, median, share of calls at 99 % or more\n")
    print("| calls | n | min | median | >= 99 % |")
    print("|---|---|---|---|---|")
    groups = [("esp on", lambda c: c[6]), ("esp on, random phases", lambda c: c[6] and c[4] == "random"),
              ("esp on, zero phases", lambda c: c[6] and c[4] == "zero"),
              ("esp on, psf_max 1", lambda c: c[6] and c[5] == 1.0), ("esp on, psf_max 2", lambda c: c[6] and c[5] == 2.0),
              ("esp off", lambda c: not c[6]), ("esp off, random phases", lambda c: not c[6] and c[4] == "random"),
              ("esp off, zero phases", lambda c: not c[6] and c[4] == "zero"), ("all", lambda c: True)]
    for label, keep in groups:
        rows = [(c, r) for c, r in results if keep(c)]
        print(summary_row(label, rows, "now"))
    print("\nThe same calls without the edge taper (esp off takes no taper: its rows are the same)\n")
    print("| calls | n | min | median | >= 99 % |")
    print("|---|---|---|---|---|")
    for label, keep in groups[:5]:
        rows = [(c, r) for c, r in results if keep(c)]
        print(summary_row(label + ", no taper", rows, "before"))
    print("\nLowest shares (with the taper):\n")
    print("| F0 | fs | psf | vowel | phases | psf_max | esp | on the harmonics | without taper | Praat F0 right | Praat median F0 | HNR dB |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for c, r in sorted(results, key=lambda p: p[1]["now"])[:12]:
        right, median, hnr = r["praat"]
        print(f"| {c[0]:.0f} | {c[1]} | {c[2]} | {c[3]} | {c[4]} | {c[5]:.0f} | {c[6]} | {100 * r['now']:.1f} % | "
              f"{100 * r['before']:.1f} % | {100 * right:.0f} % | {median:.1f} | {hnr:.1f} |")
    print("\nPraat on the output (with the taper): calls whose F0 is right on fewer than 90 % of the frames\n")
    wrong = [(c, r) for c, r in results if r["praat"][0] < 0.9]
    print(f"{len(wrong)} of {len(results)} calls (esp on: {sum(1 for c, _ in wrong if c[6])}; "
          f"output F0 below 60 Hz: {sum(1 for c, _ in wrong if c[0] * c[2] < 60)})")
    print("| F0 | fs | psf | vowel | phases | psf_max | esp | expected F0 | Praat right | Praat median | on the harmonics |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for c, r in sorted(wrong, key=lambda p: p[1]["praat"][0])[:20]:
        print(f"| {c[0]:.0f} | {c[1]} | {c[2]} | {c[3]} | {c[4]} | {c[5]:.0f} | {c[6]} | {c[0] * c[2]:.0f} | "
              f"{100 * r['praat'][0]:.0f} % | {r['praat'][1]:.1f} | {100 * r['now']:.1f} % |")
    before_wrong = sum(1 for c, r in results if r["praat_before"][0] < 0.9 and c[6])
    print(f"\nwithout the taper, esp on: {before_wrong} calls with the F0 right on fewer than 90 % of the frames")
    hnr_now = [r["praat"][2] for c, r in results if c[6]]
    hnr_before = [r["praat_before"][2] for c, r in results if c[6]]
    print(f"HNR, esp on: median {np.nanmedian(hnr_now):.1f} dB (min {np.nanmin(hnr_now):.1f}); "
          f"without the taper median {np.nanmedian(hnr_before):.1f} dB (min {np.nanmin(hnr_before):.1f})\n")


TEST_CALLS = {
    "psf 0.8, psf_max 1": ({"psf": 0.8, "psf_max": 1.0}, {}, 80.0),
    "psfs 1.4 -> 0.8 (step at 0.2 s)": ({}, {"psfs_ts": [0.0, 0.2, 0.2], "psfs_vs": [1.4, 1.4, 0.8]}, 80.0),
    "set_f0 180 beside psfs 0.8": ({"set_f0": 180}, {"psfs_ts": [0.0], "psfs_vs": [0.8]}, 80.0),
    "psf 0.8": ({"psf": 0.8}, {}, 80.0),
    "esf 0.8": ({"esf": 0.8}, {}, 100.0),
    "psf 0.8, esp off": ({"psf": 0.8, "esp": "false"}, {}, 80.0),
}


def measure_test_call(case):
    name, fs, phases = case
    options, curves, out_f0 = TEST_CALLS[name]
    x = voice(100.0, fs, VOWEL_I, phases, harmonics=30)
    y, _ = probe.run(x, fs, options, curves)
    z, _ = probe.run(x, fs, options, curves, taper=False)
    return case, [(harmonic_share(v, fs, out_f0),) + praat(v, fs, out_f0) for v in (z, y)]


def part_test_calls():
    cases = [(name, fs, phases) for name in TEST_CALLS for fs in (16000, 44100) for phases in ("zero", "random")]
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        results = list(pool.map(measure_test_call, cases))
    print("## 2. 30 harmonics of 100 Hz through /i/ formants, 16 and 44.1 kHz, zero and random phases\n")
    print("| call | on the harmonics, no taper -> taper | Praat F0 right, no taper -> taper | HNR dB, no taper -> taper |")
    print("|---|---|---|---|")

    def span(values, scale=100.0, digits=0):
        lo, hi = min(values) * scale, max(values) * scale
        return f"{lo:.{digits}f}-{hi:.{digits}f}" if round(lo, digits) != round(hi, digits) else f"{lo:.{digits}f}"

    for name in TEST_CALLS:
        rows = [r for c, r in results if c[0] == name]
        cells = []
        for i, (scale, digits) in enumerate(((100.0, 0), (100.0, 0), (1.0, 0))):
            cells.append(f"{span([r[0][i if i < 2 else 3] for r in rows], scale, digits)} -> "
                         f"{span([r[1][i if i < 2 else 3] for r in rows], scale, digits)}")
        print(f"| {name} | {cells[0]} % | {cells[1]} % | {cells[2]} |")
    print()


LOW_CASES = [(f0, ratio) for f0 in (80.0, 90.0, 100.0) for ratio in (0.5, 0.55, 0.6, 0.65, 0.7) if f0 * ratio < 60.0]


def measure_low(case):
    f0, ratio, fs, vowel_name, phases = case
    x = voice(f0, fs, VOWELS[vowel_name], phases)
    y, _ = sdk.import_transform(x, fs, {}, psf=ratio, psf_max=1.0)
    return case, harmonic_share(y, fs, f0 * ratio), praat(y, fs, f0 * ratio)


def part_low():
    cases = [(f0, ratio, fs, v, ph) for f0, ratio in LOW_CASES for fs in (16000, 44100) for v in VOWELS
             for ph in ("random", "zero")]
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        results = list(pool.map(measure_low, cases))
    print(f"## 4. Voices lowered to an F0 below 60 Hz (psf_max 1, esp on, 16 and 44.1 kHz, /a/ and /i/; "
          f"{len(results)} calls)\n")
    print("| F0 -> output F0 | phases | on the harmonics, min-max | Praat F0 right, min-max | Praat median F0 read |")
    print("|---|---|---|---|---|")
    for f0, ratio in LOW_CASES:
        for ph in ("random", "zero"):
            rows = [(share, p) for c, share, p in results if c[0] == f0 and c[1] == ratio and c[4] == ph]
            shares = [100 * r for r, _ in rows]
            right = [100 * p[0] for _, p in rows]
            medians = sorted({f"{p[1]:.0f}" for _, p in rows})
            print(f"| {f0:.0f} -> {f0 * ratio:.0f} Hz | {ph} | {min(shares):.0f}-{max(shares):.0f} % | "
                  f"{min(right):.0f}-{max(right):.0f} % | {', '.join(medians)} Hz |")
    print()


COST_CASES = {"psf 0.8": {"psf": 0.8}, "set_f0 150": {"set_f0": 150}, "psf 0.8, psf_max 1": {"psf": 0.8, "psf_max": 1},
              "esf 0.8": {"esf": 0.8}}


def instructions(case):
    name, fs, taper = case
    x, _ = speech_like(fs, rng=np.random.default_rng(3), repeats=2)
    x = x[: 3 * fs]
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        _, counts = probe.run(x, fs, COST_CASES[name], taper=taper,
                              prefix=["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                                      "--toggle-collect=*run_probe*"])
        text = open(out).read()
    match = re.search(r"^summary:\s*(\d+)", text, re.M) or re.search(r"^totals:\s*(\d+)", text, re.M)
    return case, int(match.group(1)), counts["winlen"]


def part_cost():
    cases = [(name, fs, taper) for name in COST_CASES for fs in (16000, 44100) for taper in (False, True)]
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        results = {c: (n, w) for c, n, w in pool.map(instructions, cases)}
    print("## 3. Instructions of the whole call under callgrind, 3 s of speech-like audio\n")
    print("| call | fs | frame without taper | instructions without taper | frame with taper | with taper | change |")
    print("|---|---|---|---|---|---|---|")
    for name in COST_CASES:
        for fs in (16000, 44100):
            (n0, w0), (n1, w1) = results[(name, fs, False)], results[(name, fs, True)]
            print(f"| {name} | {fs} | {w0} | {n0:,} | {w1} | {n1:,} | {100 * (n1 - n0) / n0:+.2f} % |")
    print()


def main(parts):
    probe.build()
    x = voice(100.0, 16000, VOWEL_I, "random")
    assert np.array_equal(sdk.import_transform(x, 16000, {}, psf=0.7, psf_max=1)[0],
                          probe.run(x, 16000, {"psf": 0.7, "psf_max": 1})[0]), "the probe and the module differ"
    print(f"numpy {np.__version__}, Python {sys.version.split()[0]}\n")
    table = {"1": part_set, "2": part_test_calls, "3": part_cost, "4": part_low}
    for p in parts or sorted(table):
        table[p]()


if __name__ == "__main__":
    main(sys.argv[1:])
