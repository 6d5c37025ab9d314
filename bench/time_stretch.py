"""Time stretch of import_transform: constant tsfs curves against tsf, where
the input comes out under ts_bdi, ts_bdm, ts_skip_start and the refill, the
rest beside a followed map, the largest ts_bdm a call accepts at each sample
rate, and short sounds lost at speed-ups.

1. Constant curves against tsf: a train of 40 tones of 100 ms (each its own
   frequency, 5 ms ramps) at 16 kHz, under tsf = v and under tsfs curves of
   several shapes whose values are all v. Reported: whether the samples are
   the same, the largest sample difference, the lengths, and how far each
   tone boundary (where the next tone's level crosses the previous one's)
   moves between the two calls, and from its mapped time (input time over
   the rate).
2. Where the input comes out: 16 bursts of 30 ms (each its own frequency,
   every 0.25 s from 0.125 s) at 16 kHz, under the examples of the guide
   (a ts_bdi or ts_bdm smaller than the stretch needs, ts_bdi with a
   slow-down, ts_skip_start off, the refill); for each burst, its input time
   and where it comes out (or "-").
3. Rest beside a followed map: a curve at v beside tsf = -v with the refill
   (ts_bdt 0.2 s, ts_ffb 3) against the refill alone, for several v; the
   largest sample difference and the largest burst displacement.
4. The largest ts_bdm (beside tsf 1) that a call accepts, by bisection over
   single-precision values, per sample rate, on an input of one sample (and
   of 60 s at 16 and 44.1 kHz); and the next value up, refused.
5. Short sounds at speed-ups: 100 clicks and tone bursts of 10, 20, 40 and
   100 ms (1 kHz, 2 ms ramps), one every 0.3 s (jittered by up to 20 ms) at
   16 kHz, under tsf -0.5, -1 and -3: the share whose peak near its mapped
   output time stays below a tenth of its peak in an unstretched call, and
   the median of that ratio.

Inputs are deterministic. Run from the top of the source tree:
    PYTHONPATH=build/python python bench/time_stretch.py [1] [2] [3] [4] [5]
The accuracy of placement under varying curves and the clicks lost at
speed-ups are measured by bench/stretch_markers.py.
"""
import sys

import numpy as np

import sdk_python3_module as sdk

FS = 16000


def rate(x):
    x = float(np.float32(x))
    return 1.0 / (1.0 + x) if x > 0 else (1.0 - x if x < 0 else 1.0)


def ramped_tone(freq, seconds, level, fs=FS):
    t = np.arange(int(round(seconds * fs))) / fs
    fade = np.minimum(1.0, np.minimum(t, t[::-1]) / 0.005)
    return level * fade * np.sin(2 * np.pi * freq * t)


def levels(y, freqs, fs=FS, n=256, hop=16):
    """Amplitude of each frequency over Hann-windowed frames of y: (times, levels[frame, freq])."""
    y = np.concatenate([np.zeros(n // 2), np.asarray(y, np.float64), np.zeros(n // 2)])
    frames = np.lib.stride_tricks.sliding_window_view(y, n)[::hop]
    w = np.hanning(n)
    basis = w[:, None] * np.exp(-2j * np.pi * np.outer(np.arange(n), freqs) / fs)
    return np.arange(len(frames)) * hop / fs, 2.0 * np.abs(frames @ basis) / w.sum()


# ---------------------------------------------------------------- part 1
TONES = 40
TONE_FREQS = 300.0 + 150.0 * ((np.arange(TONES) * 17) % 40)


def tone_train():
    return np.concatenate([ramped_tone(f, 0.1, 0.3) for f in TONE_FREQS]).astype(np.float32)


def boundaries(y):
    """Output time (s) of each boundary between tone k and k+1: where the
    level of tone k+1 first rises above that of tone k, after k's peak."""
    times, lev = levels(y, TONE_FREQS)
    out = []
    for k in range(TONES - 1):
        a, b = lev[:, k], lev[:, k + 1]
        if a.max() < 0.05 or b.max() < 0.05:
            out.append(np.nan)
            continue
        start = int(np.argmax(a))
        above = np.flatnonzero((b[start:] > a[start:]) & (b[start:] > 0.05))
        out.append(times[start + above[0]] if len(above) else np.nan)
    return np.array(out)


SHAPES = {
    "2 points [0, D]": lambda d: [0.0, d],
    "3 points [0, D/2, D]": lambda d: [0.0, d / 2, d],
    "5 irregular points": lambda d: [0.0, 0.37, 1.9, 2.6, d],
    "11 points every 0.4 s": lambda d: list(np.arange(0.0, d + 1e-9, 0.4)),
    "points every 0.1 s": lambda d: list(np.arange(0.0, d + 1e-9, 0.1)),
    "points every 0.25 s": lambda d: list(np.arange(0.0, d + 1e-9, 0.25)),
    "points every 0.7 s": lambda d: list(np.arange(0.0, d + 1e-9, 0.7)),
    "3 points [0, 1, D]": lambda d: [0.0, 1.0, d],
    "2 points [0, 2 D]": lambda d: [0.0, 2 * d],
    "1 point [0]": lambda d: [0.0],
    "2 points [0.5, 3.5]": lambda d: [0.5, 3.5],
}
VALUES = (0.3, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 7.0, -0.5, -0.7, -1.0, -1.5, -2.0, -3.0, -4.0, -7.0)


def part_constant_curves():
    x = tone_train()
    d = len(x) / FS
    truth = np.arange(1, TONES) * 0.1
    print("## 1. Constant tsfs curves against tsf (40 tones of 100 ms at 16 kHz, "
          f"{len(SHAPES)} curve shapes per value)\n")
    print("| value | length tsf / curve | shapes giving tsf's samples | largest difference | "
          "boundaries moved, largest (shape) | tsf: boundaries from mapped time, largest | curves: largest |")
    print("|---|---|---|---|---|---|---|")
    moved_rows = []
    for v in VALUES:
        ref = sdk.import_transform(x, FS, {}, tsf=v)[0]
        b_ref = boundaries(ref)
        mapped = truth / rate(v)
        same, diffs, moves, errors, lengths = 0, [], [], [], set()
        for name, shape in SHAPES.items():
            times = np.array(shape(d), np.float32)
            y = sdk.import_transform(x, FS, {"tsfs_ts": times, "tsfs_vs": np.full(len(times), v, np.float32)})[0]
            n = min(len(y), len(ref))
            same += np.array_equal(y[:n], ref[:n])
            diffs.append(float(np.max(np.abs(y[:n] - ref[:n]))))
            b = boundaries(y)
            moves.append((np.nanmax(np.abs(b - b_ref)) * 1000, name))
            errors.append(np.nanmax(np.abs(b - mapped)) * 1000)
            lengths.add(len(y))
            if moves[-1][0] > 0:
                moved_rows.append((v, name, moves[-1][0], diffs[-1]))
        top = max(moves)
        print(f"| {v} | {len(ref)} / {'/'.join(map(str, sorted(lengths)))} | {same} of {len(SHAPES)} | {max(diffs):.3g} | "
              f"{top[0]:.0f} ms ({top[1]}) | {np.nanmax(np.abs(b_ref - mapped)) * 1000:.0f} ms | {max(errors):.0f} ms |")
    print("\nshapes whose boundaries moved:\n")
    print("| value | shape | largest move | largest sample difference |")
    print("|---|---|---|---|")
    for v, name, m, diff in moved_rows:
        print(f"| {v} | {name} | {m:.0f} ms | {diff:.3g} |")
    print("\n(boundaries are located on a 1 ms grid; samples compared over the shorter length)\n")


# ---------------------------------------------------------------- part 2
BURST_TIMES = np.arange(0.125, 4.0, 0.25)
BURST_FREQS = 400.0 + 150.0 * ((np.arange(16) * 7) % 16)


def burst_train(seconds):
    x = 0.001 * np.random.default_rng(7).standard_normal(int(seconds * FS))
    burst_len = int(0.03 * FS)
    kept = []
    for k, (c, f) in enumerate(zip(BURST_TIMES, BURST_FREQS)):
        start = int(round(c * FS)) - burst_len // 2
        if start + burst_len > len(x):
            break
        x[start:start + burst_len] += ramped_tone(f, 0.03, 0.5)
        kept.append(k)
    return x.astype(np.float32), kept


def where_bursts_land(y, kept):
    """Per burst: the centres (s) of the stretches where its frequency reaches half its level."""
    times, lev = levels(y, BURST_FREQS[kept])
    found = []
    for j in range(len(kept)):
        above = np.flatnonzero(lev[:, j] > 0.25)
        parts = np.split(above, np.flatnonzero(np.diff(above) > 2) + 1) if len(above) else []
        found.append([float(np.average(times[p], weights=lev[p, j])) for p in parts])
    return found


EXAMPLES = [
    ("tsf -1, 4 s, defaults", 4.0, {}, {"tsf": -1}),
    ("tsf -1, 4 s, ts_bdi 0.5 (2 s needed)", 4.0, {}, {"tsf": -1, "ts_bdi": 0.5}),
    ("tsf 1, 4 s, defaults", 4.0, {}, {"tsf": 1}),
    ("tsf 1, 4 s, ts_bdm 0.5", 4.0, {}, {"tsf": 1, "ts_bdm": 0.5}),
    ("tsf 2, 3 s, defaults", 3.0, {}, {"tsf": 2}),
    ("tsf 2, 3 s, ts_bdi 0.6", 3.0, {}, {"tsf": 2, "ts_bdi": 0.6}),
    ("ramp 0 -> 1 over 3 s, ts_bdi 0.6", 3.0, {"tsfs_ts": [0.0, 3.0], "tsfs_vs": [0.0, 1.0]}, {"ts_bdi": 0.6}),
    ("ramp 0 -> 1 over 3 s", 3.0, {"tsfs_ts": [0.0, 3.0], "tsfs_vs": [0.0, 1.0]}, {}),
    ("ramp 0 -> -1 over 4 s, ts_bdi 0.3", 4.0, {"tsfs_ts": [0.0, 4.0], "tsfs_vs": [0.0, -1.0]}, {"ts_bdi": 0.3}),
    ("ramp 0 -> -1 over 4 s", 4.0, {"tsfs_ts": [0.0, 4.0], "tsfs_vs": [0.0, -1.0]}, {}),
    ("tsf -0.5, 1 s, ts_skip_start off", 1.0, {}, {"tsf": -0.5, "ts_skip_start": False}),
    ("tsf -0.5, 1 s", 1.0, {}, {"tsf": -0.5}),
    ("tsf -1, 1 s, ts_skip_start off", 1.0, {}, {"tsf": -1, "ts_skip_start": False}),
    ("refill ts_bdt 0.2, ts_ffb 1, 4 s", 4.0, {}, {"ts_bdt": 0.2, "ts_ffb": 1}),
    ("refill ts_bdt 0.2, ts_ffb 50, 4 s", 4.0, {}, {"ts_bdt": 0.2, "ts_ffb": 50}),
    ("refill beside [0]/[1], tsf -1 (rest): ts_bdt 0.2, ts_ffb 50, 4 s", 4.0,
     {"tsfs_ts": [0.0], "tsfs_vs": [1.0]}, {"tsf": -1, "ts_bdt": 0.2, "ts_ffb": 50}),
]


def first_sound(y, threshold=0.01):
    above = np.flatnonzero(np.abs(y) > threshold)
    return (above[0] / FS, above[-1] / FS) if len(above) else (None, None)


def part_examples():
    print("## 2. Where each burst comes out (input time -> output times, s)\n")
    for name, seconds, curves, options in EXAMPLES:
        x, kept = burst_train(seconds)
        curves = {k: np.array(v, np.float32) for k, v in curves.items()}
        y = sdk.import_transform(x, FS, curves, **options)[0]
        found = where_bursts_land(y, kept)
        first, last = first_sound(y)
        cells = []
        for k, places in zip(kept, found):
            cells.append(f"{BURST_TIMES[k]:.3f}->" + ("/".join(f"{p:.3f}" for p in places) if places else "-"))
        print(f"- {name}: output {len(y) / FS:.3f} s, sound (|y| > 0.01) from {first} to {last} s")
        print("  " + ", ".join(cells))
    print()


# ---------------------------------------------------------------- part 3
REST_VALUES = (0.3, 0.7, 1.0, 3.0, 7.5, 100.0, 999.0, -0.5, -3.0)
# (label, curve value, tsf): rates whose product is not within 2^-21 of 1.
NOT_AT_REST = (("1 beside tsf -1.0001", 1.0, -1.0001), ("1 beside tsf -0.999", 1.0, -0.999))


def part_rest():
    x, kept = burst_train(4.0)
    refill = {"ts_bdt": 0.2, "ts_ffb": 3}
    ref = sdk.import_transform(x, FS, {}, **refill)[0]
    one = {"tsfs_ts": np.array([0.0], np.float32), "tsfs_vs": np.array([1.0], np.float32)}
    at_one = sdk.import_transform(x, FS, one, tsf=-1, **refill)[0]
    plain = where_bursts_land(sdk.import_transform(x, FS, {})[0], kept)

    def delays(y):
        places = where_bursts_land(y, kept)
        return [1000 * (a[0] - b[0]) for a, b in zip(places, plain) if a and b]

    print("## 3. A curve at v beside tsf = -v, with the refill (ts_bdt 0.2 s, ts_ffb 3)\n")
    print("Delay: how much later than without any stretch the bursts come out (first burst, median over the bursts)\n")
    print("| call | rates' product - 1 | same samples as v = 1 | bursts found | delay, first | delay, median |")
    print("|---|---|---|---|---|---|")
    d = delays(ref)
    print(f"| refill alone (no curve, no tsf) | 0 | - | {len(d)} of {len(kept)} | {d[0]:.1f} ms | {np.median(d):.1f} ms |")
    rows = [(f"{v} beside tsf {-v}", v, -v) for v in REST_VALUES] + list(NOT_AT_REST)
    for label, v, tsf in rows:
        curves = {"tsfs_ts": np.array([0.0], np.float32), "tsfs_vs": np.array([v], np.float32)}
        y = sdk.import_transform(x, FS, curves, tsf=tsf, **refill)[0]
        product = float(np.float32(rate(v))) * float(np.float32(rate(tsf))) - 1
        d = delays(y)
        same = len(y) == len(at_one) and np.array_equal(y, at_one)
        print(f"| {label} | {product:.2e} | {'yes' if same else 'no'} | {len(d)} of {len(kept)} | {d[0]:.1f} ms | "
              f"{np.median(d):.1f} ms |")
    print("\n(2^-21 = 4.77e-07)\n")


# ---------------------------------------------------------------- part 4
def accepted(fs, n, option, value, tsf):
    x = np.zeros(n, np.float32)
    try:
        sdk.import_transform(x, fs, {}, tsf=tsf, **{option: float(value)})
        return True
    except ValueError:
        return False


def largest_accepted(fs, n, option, tsf):
    """Largest float32 value accepted, by bisection over the bit patterns of positive float32s."""
    lo = np.array(np.float32(0.01)).view(np.int32).item()
    hi = np.array(np.float32(1e6)).view(np.int32).item()
    assert accepted(fs, n, option, np.float32(0.01), tsf) and not accepted(fs, n, option, np.float32(1e6), tsf)
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if accepted(fs, n, option, np.array(mid, np.int32).view(np.float32).item(), tsf):
            lo = mid
        else:
            hi = mid
    return np.array(lo, np.int32).view(np.float32).item(), np.array(hi, np.int32).view(np.float32).item()


def part_bounds():
    print("## 4. The largest ts_bdm (beside tsf 1) accepted (single precision), and the next value up\n")
    print("| fs | hop (samples) | input | ts_bdm accepted / refused |")
    print("|---|---|---|---|")
    for fs in (1000, 4000, 6000, 6400, 8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 192000):
        for seconds in (1.0 / fs, 60.0) if fs in (16000, 44100) else (1.0 / fs,):
            n = max(int(round(seconds * fs)), 1)
            m = largest_accepted(fs, n, "ts_bdm", 1.0)
            hop = int(np.float32(fs) * np.float32(0.005))
            print(f"| {fs} | {hop} | {'1 sample' if n == 1 else f'{seconds:g} s'} | {m[0]:.9g} / {m[1]:.9g} |",
                  flush=True)
    print()


# ---------------------------------------------------------------- part 5
def part_short_sounds():
    rng = np.random.default_rng(3)
    grid = np.arange(0.2, 30.0, 0.3)
    at = np.round((grid + rng.uniform(-0.02, 0.02, len(grid))) * FS).astype(int)
    noise = (0.001 * rng.standard_normal(int(30.2 * FS))).astype(np.float32)
    print("## 5. Short sounds at speed-ups (100 of each, 16 kHz): share below 1/10 of their level, "
          "median level kept\n")
    print("| sound | tsf -0.5 | tsf -1 | tsf -3 |")
    print("|---|---|---|---|")
    for name, seconds in (("click", 0.0), ("10 ms burst", 0.01), ("20 ms burst", 0.02), ("40 ms burst", 0.04),
                          ("100 ms burst", 0.1)):
        x = noise.copy()
        if seconds == 0.0:
            x[at] = 0.9
            half = 0
        else:
            t = np.arange(int(seconds * FS)) / FS
            burst = 0.5 * np.minimum(1.0, np.minimum(t, t[::-1]) / 0.002) * np.sin(2 * np.pi * 1000 * t)
            half = len(burst) // 2
            for i in at:
                x[i - half:i - half + len(burst)] += burst
        plain = np.abs(sdk.import_transform(x, FS, {})[0])
        ref = np.array([plain[i - half - 32:i + half + 32].max() for i in at])
        cells = []
        for tsf in (-0.5, -1.0, -3.0):
            y = np.abs(sdk.import_transform(x, FS, {}, tsf=tsf)[0])
            out = (at / (1.0 - tsf)).astype(int)
            reach = int(half / (1.0 - tsf)) + 160
            peaks = np.array([y[max(i - reach, 0):i + reach].max() for i in out]) / ref
            cells.append(f"{np.mean(peaks < 0.1):.0%} lost, median {np.median(peaks):.2f}")
        print(f"| {name} | " + " | ".join(cells) + " |")
    print()


def main(parts):
    print(f"numpy {np.__version__}, Python {sys.version.split()[0]}\n")
    table = {"1": part_constant_curves, "2": part_examples, "3": part_rest, "4": part_bounds, "5": part_short_sounds}
    for p in parts or sorted(table):
        table[p]()


if __name__ == "__main__":
    main(sys.argv[1:])
