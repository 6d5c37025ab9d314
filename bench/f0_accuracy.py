"""What import_estimation_f0 reads, frame by frame, on steady test signals.

Sections (all inputs deterministic; every frame counted, no averages of F0):

- framing: frame counts and times, with the centring pre-pad and with a hop
  longer than the window, checked against single-window calls;
- tones: 1 s pure tones (amplitude 0.5) swept from 20 Hz to fs/2 at 16 and
  44.1 kHz with the default options; consecutive tones that read alike are
  merged into one line (f: right; f/n: the n-th sub-multiple; 0: no F0);
- vowels: 1 s steady vowels built as tests/python/speech_like.py builds them
  (/a/, /i/ and a bare harmonic series falling as 1/k), F0 swept from 40 Hz
  to 2 kHz, with the default options, a given F0 range (50 .. 500 Hz) and
  shorter windows (25 and 15 ms); a frame is right within 2 % of the F0;
  every F0 of the sweep where a frame is not right is listed, with the
  readings of the frames and, where the frames alternate, a run of them;
- edge: a voice just below f0_max, and an F0 range too narrow for two bins;
- noise: the share of white-noise frames that get F0 0, and of those that a
  voicing threshold calls voiced (8 seeds of 30 s).

Run: python bench/f0_accuracy.py [framing] [tones] [vowels] [edge] [noise]
     (no argument: every section; the built module on PYTHONPATH)
"""
import os
import sys
from collections import Counter

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from speech_like import VOWEL_A, VOWEL_I, vowel  # noqa: E402

import sdk_python3_module as sdk  # noqa: E402

RATES = (16000, 44100)
RIGHT = 0.02          # a frame is right within 2 % of the F0
EDGE = 0.02           # s: frames whose window reaches this close to a signal's ends are left out
VOWELS = {"1/k": (), "/i/": VOWEL_I, "/a/": VOWEL_A}
RANGE = {"f0_min": 50.0, "f0_max": 500.0}


def inner_rows(x, fs, **options):
    """Rows (time, F0, voicing) of the frames whose window lies inside the
    signal, clear of its first and last EDGE seconds."""
    rows = sdk.import_estimation_f0(x, float(fs), **options).reshape(-1, 3)
    winlen = int(options.get("winlen", int(2 * (fs * 0.02))))
    start = np.round(rows[:, 0].astype(np.float64) * fs) - (winlen - 1) // 2
    keep = (start >= EDGE * fs) & (start + winlen <= len(x) - EDGE * fs)
    return rows[keep]


# ---------------------------------------------------------------- framing

def framing():
    print("== framing: frame count, times, which samples each frame reads, and the input's end less the last")
    print("   frame's time (ms), on 1 s of noise at 16 kHz; P is the pre-pad, (winlen - 1) // 2 with t0 on")
    fs = 16000
    rng = np.random.default_rng(11)
    x = (0.1 * rng.standard_normal(fs)).astype(np.float32)
    print(f"{'winlen':>6s} {'hop':>5s} {'t0':>5s} {'frames':>6s} {'1+(P+n-w)/hop':>13s} "
          f"{'times = k*hop/fs':>16s} {'voicing = one-window call':>26s} {'end - last':>9s}")
    for winlen, hop in ((640, 80), (640, 640), (640, 1280), (400, 1000), (640, 3333)):
        for t0 in (True, False):
            rows = sdk.import_estimation_f0(x, float(fs), winlen=winlen, timestep=hop,
                                            first_frame_at_t0=t0).reshape(-1, 3)
            pad = (winlen - 1) // 2 if t0 else 0
            expected = 1 + (pad + len(x) - winlen) // hop
            k = np.arange(len(rows))
            times_ok = np.array_equal(rows[:, 0], (k * hop).astype(np.float32) / np.float32(fs))
            padded = np.concatenate([np.zeros(pad, np.float32), x])
            # A one-window call on the window that frame k should cover has one
            # frame; its voicing does not depend on earlier frames (F0 does,
            # through a 3-frame median), so it must match bit for bit.
            same = all(sdk.import_estimation_f0(padded[j * hop:j * hop + winlen].copy(), float(fs),
                                                winlen=winlen, timestep=hop, first_frame_at_t0=False)[2]
                       == rows[j, 2] for j in range(len(rows)))
            gap = 1000 * (len(x) / fs - rows[-1, 0])
            print(f"{winlen:6d} {hop:5d} {str(t0):>5s} {len(rows):6d} {expected:13d} "
                  f"{'yes' if times_ok else 'NO':>16s} {'yes, every frame' if same else 'NO':>26s} {gap:9.2f}")
    for t0 in (True, False):
        shortest = next(n for n in range(1, 2000)
                        if len(sdk.import_estimation_f0(np.ones(n, np.float32), float(fs), first_frame_at_t0=t0)))
        print(f"defaults, first_frame_at_t0 {t0}: the shortest input with a frame has {shortest} samples")


# ------------------------------------------------------------------ tones

def tone_grid(fs):
    grid = np.concatenate([np.arange(20, 100, 1), np.arange(100, 2000, 10), np.arange(2000, 4100, 5),
                           np.arange(4100, fs / 2, 50)])
    return grid[grid < fs / 2]


def classify_tone(f, readings):
    """'f', 'f/n', '0' when every frame reads so (within 0.5 %), else None."""
    if np.all(readings == 0):
        return "0"
    for n in range(1, 17):
        if np.all(np.abs(readings - f / n) <= 0.005 * f / n):
            return "f" if n == 1 else f"f/{n}"
    return None


def tones():
    for fs in RATES:
        print(f"\n== tones at {fs} Hz, default options (F0 range 27.5 .. 3520 Hz, 40 ms window, 5 ms hop)")
        print("   every frame reads f or f/n (within 0.5 %), or the band's frames vary: share of frames with")
        print("   F0 0, share within 2 % of the tone, and the range of the other readings")
        print(f"{'tone (Hz)':>15s}  {'reads':54s} {'voicing (median)':>16s}")
        t = np.arange(fs) / fs
        bands = []  # [first tone, last tone, label, voicings, frame rows]
        for f in tone_grid(fs):
            x = (0.5 * np.sin(2 * np.pi * f * t)).astype(np.float32)
            rows = inner_rows(x, fs)
            # Above the F0 range a tone has no sub-multiple to read; a reading
            # that happens to be one is not told apart from the others.
            label = classify_tone(f, rows[:, 1]) if f <= 3520 or np.all(rows[:, 1] == 0) else None
            label = label or "varies"
            voicing = float(np.median(rows[:, 2]))
            stats = (np.mean(rows[:, 1] == 0), np.mean(np.abs(rows[:, 1] - f) <= RIGHT * f), rows[rows[:, 1] > 0, 1])
            same = bands and bands[-1][2] == label and (label != "varies" or ((bands[-1][1] < 3520) == (f < 3520)
                                                                 and (bands[-1][3][-1] > 0.5) == (voicing > 0.5)))
            if same:
                bands[-1][1] = f
                bands[-1][3].append(voicing)
                bands[-1][4].append(stats)
            else:
                bands.append([f, f, label, [voicing], [stats]])
        for lo, hi, label, voicing, stats in bands:
            span = f"{lo:g}" if lo == hi else f"{lo:g} .. {hi:g}"
            if label.startswith("f/"):
                n = int(label[2:])
                label += f" ({lo / n:.1f} Hz)" if lo == hi else f" ({lo / n:.1f} .. {hi / n:.1f} Hz)"
            elif label == "varies":
                zero = [z for z, _, _ in stats]
                right = [r for _, r, _ in stats]
                others = np.concatenate([v for _, _, v in stats])
                label = (f"F0 0: {min(zero):.0%}..{max(zero):.0%}, right: {min(right):.0%}..{max(right):.0%}, "
                         f"others {others.min():.1f}..{others.max():.1f} Hz" if len(others) else "F0 0")
            v = f"{min(voicing):.3f} .. {max(voicing):.3f}" if len(voicing) > 1 else f"{voicing[0]:.3f}"
            print(f"{span:>15s}  {label:54s} {v:>16s}")


# ----------------------------------------------------------------- vowels

def vowel_grid():
    return np.unique(np.concatenate([np.arange(40, 130, 1), np.arange(130, 200, 5), np.arange(200, 2110, 10),
                                     np.arange(980, 1021, 1), np.arange(1330, 1337, 1)]).astype(float))


_VOWEL_CACHE = {}


def steady_vowel(f0, fs, name):
    key = (f0, fs, name)
    if key not in _VOWEL_CACHE:
        x, _ = vowel(f0, f0, 1.0, fs, VOWELS[name])
        _VOWEL_CACHE[key] = (0.5 * x).astype(np.float32)
    return _VOWEL_CACHE[key]


def frame_summary(f0, rows):
    """(share right, share off by more than 20 % (F0 0 included), text on
    the frames that are not right: their readings and, where they vary, a
    run of consecutive frames)."""
    right = np.abs(rows[:, 1] - f0) <= RIGHT * f0
    gross = np.abs(rows[:, 1] - f0) > 0.2 * f0
    if right.all():
        return 1.0, 0.0, ""
    label = classify_tone(f0, rows[:, 1])
    if label is not None and label != "f":
        return float(right.mean()), float(gross.mean()), f"every frame reads F0{label[1:]}"
    counts = Counter(np.round(rows[~right, 1], 1).tolist()).most_common(3)
    text = "frames not right read " + ", ".join(f"{v:g} ({c / len(rows):.0%})" for v, c in counts)
    others = int((~right).sum()) - sum(c for _, c in counts)
    if others:
        text += f", {others / len(rows):.0%} elsewhere"
    if len(counts) > 1 or others:
        mid = len(rows) // 2
        text += "; in a row: " + " ".join(f"{v:g}" for v in np.round(rows[mid:mid + 6, 1], 1)) + " ..."
    return float(right.mean()), float(gross.mean()), text


def runs(f0s, keep):
    """Runs of consecutive grid values for which keep holds, as text."""
    out, start, prev = [], None, None
    for f in f0s:
        if keep(f):
            start = f if start is None else start
            prev = f
        elif start is not None:
            out.append(f"{start:g}" if start == prev else f"{start:g}..{prev:g}")
            start = None
    if start is not None:
        out.append(f"{start:g}" if start == prev else f"{start:g}..{prev:g}")
    return ", ".join(out) or "none"


def vowel_settings(fs):
    w25, w15 = int(0.025 * fs), int(0.015 * fs)
    return {
        "default options": {},
        "f0 50..500 Hz": dict(RANGE),
        f"winlen {w25} (25 ms)": {"winlen": w25},
        f"winlen {w25} (25 ms), f0 50..500 Hz": {"winlen": w25, **RANGE},
        f"winlen {w15} (15 ms)": {"winlen": w15},
        f"winlen {w15} (15 ms), f0 50..500 Hz": {"winlen": w15, **RANGE},
    }


def vowels(detail=True):
    grid = vowel_grid()
    details = []
    for fs in RATES:
        for setting, options in vowel_settings(fs).items():
            f0s = [f for f in grid if f <= 0.96 * options.get("f0_max", 2200.0)]
            print(f"\n== {fs} Hz, {setting}: steady vowels at F0 {f0s[0]:g} .. {f0s[-1]:g} Hz "
                  f"(1 Hz steps to 130 Hz, then 5 and 10 Hz)")
            for name in VOWELS:
                results = {}
                for f0 in f0s:
                    results[f0] = frame_summary(f0, inner_rows(steady_vowel(f0, fs, name), fs, **options))
                print(f"  {name:4s} every frame right at {runs(f0s, lambda f: results[f][0] == 1.0)}")
                print(f"  {'':4s} some frame > 20 % off at {runs(f0s, lambda f: results[f][1] > 0)}")
                # Consecutive F0s whose every frame reads the same sub-multiple share one line.
                last = None
                for f0, (share, gross, text) in results.items():
                    if share == 1.0:
                        last = None
                        continue
                    head = f"  {fs} Hz, {setting}, {name} at "
                    tail = f" Hz: {share:.0%} right, {gross:.0%} > 20 % off; {text}"
                    if last is not None and text.startswith("every frame reads") and text == last[1]:
                        details[-1] = head + f"{last[0]:g}..{f0:g}" + tail
                    else:
                        details.append(head + f"{f0:g}" + tail)
                        last = (f0, text) if text.startswith("every frame reads") else None
    if detail:
        print("\n== every F0 of the sweeps where a frame is not right")
        print("\n".join(details))


# ------------------------------------------------------------------- edge

def edge():
    print("\n== a voice just below f0_max (f0_min 50 Hz), and an F0 range narrower than two bins")
    for fs in RATES:
        for name in ("/i/", "/a/"):
            for f0_max, f0s in ((400.0, (360, 380, 390, 395, 400)), (500.0, (460, 480, 490, 500))):
                cells = []
                for f0 in f0s:
                    rows = inner_rows(steady_vowel(float(f0), fs, name), fs, f0_min=50.0, f0_max=f0_max)
                    share, _, _ = frame_summary(f0, rows)
                    cells.append(f"{f0}: {share:.0%} right (median {np.median(rows[:, 1]):.1f})")
                print(f"  {fs} Hz {name} f0_max {f0_max:g}: " + "; ".join(cells))
        rows = inner_rows(steady_vowel(100.0, fs, "/i/"), fs, f0_min=99.0, f0_max=101.0)
        print(f"  {fs} Hz /i/ at 100 Hz with f0_min 99, f0_max 101: {np.mean(rows[:, 1] == 0):.0%} of frames F0 0")


# ------------------------------------------------------------------ noise

def noise():
    print("\n== white noise (unit variance x 0.1), 8 seeds of 30 s: share of frames with F0 0, median voicing")
    for fs, options in ((16000, {}), (44100, {}), (16000, {"f0_min": 75.0, "f0_max": 600.0}),
                        (44100, {"f0_min": 75.0, "f0_max": 600.0})):
        zero, med, passing = [], [], []
        for seed in range(8):
            x = (0.1 * np.random.default_rng(seed).standard_normal(30 * fs)).astype(np.float32)
            rows = sdk.import_estimation_f0(x, float(fs), **options).reshape(-1, 3)
            zero.append(np.mean(rows[:, 1] == 0))
            med.append(np.median(rows[rows[:, 1] > 0, 2]))
            passing.append([np.mean((rows[:, 1] > 0) & (rows[:, 2] >= t)) for t in THRESHOLDS])
        label = ", ".join(f"{k}={v:g}" for k, v in options.items()) or "default options"
        passing = np.array(passing)
        print(f"  {fs} Hz, {label}: F0 0 on {min(zero):.1%} .. {max(zero):.1%} of frames (mean {np.mean(zero):.1%}); "
              f"median voicing of the others {min(med):.3f} .. {max(med):.3f}")
        print("    frames called voiced at threshold " + "; ".join(
            f"{t:g}: {passing[:, i].min():.1%} .. {passing[:, i].max():.1%}" for i, t in enumerate(THRESHOLDS)))


THRESHOLDS = (0.8, 0.855, 0.9, 0.95)

SECTIONS = {"framing": framing, "tones": tones, "vowels": vowels, "edge": edge, "noise": noise}

if __name__ == "__main__":
    chosen = sys.argv[1:] or list(SECTIONS)
    print(f"import_estimation_f0, module {sdk.import_version}, numpy {np.__version__}")
    for name in chosen:
        SECTIONS[name]()
