"""Where marker signals land under time-stretch curves, build against build.

For each case (a two-point tsfs ramp, or a curve beside the constant "tsf"):
- 20 tone bursts (40 ms of 1 kHz, 5 ms ramps, every 0.2 s): a burst is found
  when, within a window about its mapped output time, the output's 5 ms RMS
  reaches half the burst's input level and the centre of the part above half
  its peak lies within 12 ms (about two hops) of that time; the worst error is
  over the bursts that reach half their level;
- 40 tone segments of 100 ms with 5 ms ramps, each of its own frequency: a
  segment is lost when its frequency appears nowhere in the output at half
  its input amplitude.
- under the constant speed-ups tsf -0.5, -1 and -3, 298 clicks (one every
  0.1 s, jittered by up to 20 ms, over 30 s): the share whose peak within
  10 ms of its output time stays below a tenth of its peak in an unstretched
  run (frames are dropped whole, and a click can go with them).
The mapped time: between two curve points the playback rate (1/(1 + x) for a
stretch value x >= 0, 1 - x below 0) moves linearly in output time from one
point's rate to the next's; a constant "tsf" beside the curve multiplies it.
- calls beside a followed map against a reference call (without a map, or
  with the curve of the product rate): 16 bursts every 0.25 s from 0.125 s,
  named by their amplitudes (0.15, 0.3, 0.6 in turn); a burst is kept when
  the call has a burst of the same name within 12 ms of where the reference
  puts it; the worst error is over the kept bursts.

Run: python bench/stretch_markers.py BUILD_DIR [BUILD_DIR ...]
     (each directory holds a built sdk_python3_module*.so, e.g. build/python)
"""
import json
import subprocess
import sys

import numpy as np

FS = 16000
DURATION = 4.0
BURSTS = np.arange(0.1, DURATION - 0.05, 0.2)
TOLERANCE = 0.012
# name -> (tsfs times, tsfs values, tsf or None)
CASES = {
    "ramp 3 -> 0": ([0.0, 2.0], [3.0, 0.0], None),
    "ramp 0 -> 3": ([0.0, 2.0], [0.0, 3.0], None),
    "ramp 1 -> 0 (4 s)": ([0.0, 4.0], [1.0, 0.0], None),
    "ramp 2 -> -1": ([0.0, 2.0], [2.0, -1.0], None),
    "ramp -0.5 -> 2": ([0.0, 2.0], [-0.5, 2.0], None),
    "[0, 2]/[0, 0], tsf 1": ([0.0, 2.0], [0.0, 0.0], 1.0),
    "[0]/[1], tsf -0.5": ([0.0], [1.0], -0.5),
    "ramp 0 -> 1 (4 s), tsf -0.5": ([0.0, 4.0], [0.0, 1.0], -0.5),
    "ramp 1 -> -0.5, tsf 1": ([0.0, 2.0], [1.0, -0.5], 1.0),
}


# name -> ((tsfs times, tsfs values, options), (reference times, values, options)); no times: no curve.
REFERENCE_CASES = {
    "refill 3 beside rates that cancel": (([0.0], [1.0], {"tsf": -1, "ts_bdt": 0.2, "ts_ffb": 3}),
                                          (None, None, {"ts_bdt": 0.2, "ts_ffb": 3})),
    "refill 0.5 beside rates that cancel": (([0.0], [1.0], {"tsf": -1, "ts_bdt": 0.2, "ts_ffb": 0.5}),
                                            (None, None, {"ts_bdt": 0.2, "ts_ffb": 0.5})),
    "refill 3 beside [0, 1]/[0, 0], tsf 0.001": (([0.0, 1.0], [0.0, 0.0], {"tsf": 0.001, "ts_bdt": 0.2, "ts_ffb": 3}),
                                                 (None, None, {"tsf": 0.001, "ts_bdt": 0.2, "ts_ffb": 3})),
    "refill 50 beside [0, 1]/[0, 0], tsf 0.001": (([0.0, 1.0], [0.0, 0.0], {"tsf": 0.001, "ts_bdt": 0.2, "ts_ffb": 50}),
                                                  (None, None, {"tsf": 0.001, "ts_bdt": 0.2, "ts_ffb": 50})),
    "refill beside [0]/[0], tsf 1": (([0.0], [0.0], {"tsf": 1, "ts_bdt": 0.5, "ts_ffb": 1}),
                                     (None, None, {"tsf": 1, "ts_bdt": 0.5, "ts_ffb": 1})),
    "[0]/[999], tsf -999": (([0.0], [999.0], {"tsf": -999}), (None, None, {})),
    "[0, 2]/[-0.5, -0.5], tsf 1, start kept": (([0.0, 2.0], [-0.5, -0.5], {"tsf": 1, "ts_skip_start": False}),
                                               ([0.0, 2.0], [1 / 3, 1 / 3], {"ts_skip_start": False})),
    "value -FLT_MAX": (([0.0, 1.0, 2.0, 4.0], [0.0, -3.4028235e38, 0.0, 0.0], {}),
                       ([0.0, 1.0, 2.0, 4.0], [0.0, -3.4e38, 0.0, 0.0], {})),
}
NAMED_LEVELS = (0.15, 0.3, 0.6)


def rate(x):
    x = float(np.float32(x))
    return 1.0 / (1.0 + x) if x > 0 else (1.0 - x if x < 0 else 1.0)


def mapped_time(times, values, u, tsf=None):
    """Output time (s) of input time u."""
    rates = [rate(v) for v in values]
    out = [times[0] / rates[0]]
    for i in range(1, len(times)):
        out.append(out[-1] + (times[i] - times[i - 1]) / ((rates[i - 1] + rates[i]) * 0.5))
    scale = rate(tsf) if tsf is not None else 1.0
    if u <= times[0]:
        return u / rates[0] / scale
    for i in range(len(times) - 1):
        if u <= times[i + 1]:
            s = (u - times[i]) / (times[i + 1] - times[i])
            r0, r1 = rates[i], rates[i + 1]
            x = s * (r0 + r1) / (r0 + np.sqrt((1 - s) * r0 * r0 + s * r1 * r1))
            return (out[i] + x * (out[i + 1] - out[i])) / scale
    return (out[-1] + (u - times[-1]) / rates[-1]) / scale


def ramped_tone(freq, seconds, level):
    t = np.arange(int(seconds * FS)) / FS
    fade = np.minimum(1.0, np.minimum(t, t[::-1]) / 0.005)  # 5 ms ramps: no broadband edges
    return level * fade * np.sin(2 * np.pi * freq * t)


def tone_bursts():
    x = 0.001 * np.random.default_rng(7).standard_normal(int(DURATION * FS))
    burst = ramped_tone(1000.0, 0.04, 0.5)
    for c in BURSTS:
        start = int(round(c * FS)) - len(burst) // 2
        x[start:start + len(burst)] += burst
    return x.astype(np.float32)


def rms(y, half=40):
    c = np.concatenate([[0.0], np.cumsum(y.astype(np.float64) ** 2)])
    i = np.arange(len(y))
    return np.sqrt((c[np.minimum(i + half, len(y))] - c[np.maximum(i - half, 0)]) / (2 * half))


def tone_segments():
    # 150 Hz apart, beyond the reach of a 16 ms window; neighbours in time
    # are 2550 Hz or more apart.
    freqs = 300.0 + 150.0 * ((np.arange(40) * 17) % 40)
    return np.concatenate([ramped_tone(f, 0.1, 0.3) for f in freqs]).astype(np.float32), freqs


def tone_levels(y, freqs, n=256, hop=32):
    """Largest amplitude of each frequency over Hann-windowed frames of y."""
    if len(y) < n:
        return np.zeros(len(freqs))
    frames = np.lib.stride_tricks.sliding_window_view(y.astype(np.float64), n)[::hop]
    w = np.hanning(n)
    basis = w[:, None] * np.exp(-2j * np.pi * np.outer(np.arange(n), freqs) / FS)
    return 2.0 * np.abs(frames @ basis).max(axis=0) / w.sum()


def named_bursts():
    x = 0.001 * np.random.default_rng(7).standard_normal(int(DURATION * FS))
    for k, c in enumerate(np.arange(0.125, DURATION - 0.05, 0.25)):
        burst = ramped_tone(1000.0, 0.04, NAMED_LEVELS[k % 3])
        start = int(round(c * FS)) - len(burst) // 2
        x[start:start + len(burst)] += burst
    return x.astype(np.float32)


def find_named(y):
    """(centre in s, name) of each stretch whose 5 ms RMS reaches 0.05; name -1 when its level matches none."""
    e = rms(y)
    above = np.flatnonzero(e >= 0.05)
    found = []
    for part in np.split(above, np.flatnonzero(np.diff(above) > 1) + 1) if len(above) else []:
        seg = e[part]
        top = seg >= 0.5 * seg.max()
        centre = (part[top] @ seg[top]) / seg[top].sum() / FS
        names = [k for k, a in enumerate(NAMED_LEVELS) if a / np.sqrt(2) / 1.2 < seg.max() < a / np.sqrt(2) * 1.2]
        found.append((centre, names[0] if names else -1))
    return found


def run_call(sdk, x, times, values, options):
    curves = {} if times is None else {"tsfs_ts": np.array(times, np.float32), "tsfs_vs": np.array(values, np.float32)}
    return sdk.import_transform(x, FS, curves, **options)[0]


def measure_references(sdk):
    x = named_bursts()
    result = {}
    for name, (call, reference) in REFERENCE_CASES.items():
        want = find_named(run_call(sdk, x, *reference))
        got = find_named(run_call(sdk, x, *call))
        kept, worst = 0, 0.0
        for centre, burst in want:
            near = [abs(c - centre) for c, b in got if b == burst and abs(c - centre) <= TOLERANCE]
            if near:
                kept += 1
                worst = max(worst, min(near))
        result[name] = {"kept": kept, "of": len(want), "found": len(got), "worst_ms": 1000.0 * worst}
    return result


def measure(sdk):
    x = tone_bursts()
    level = rms(x)[np.round(BURSTS * FS).astype(int)]
    tones, freqs = tone_segments()
    tone_ref = tone_levels(tones, freqs)
    result = {}
    for name, (times, values, tsf) in CASES.items():
        curves = {"tsfs_ts": np.array(times, np.float32), "tsfs_vs": np.array(values, np.float32)}
        options = {} if tsf is None else {"tsf": tsf}
        e = rms(sdk.import_transform(x, FS, curves, **options)[0])
        at = np.array([mapped_time(times, values, c, tsf) for c in BURSTS])
        half = int(0.4 * min(np.diff(at).min(), 0.2) * FS)
        found, worst = 0, 0.0
        for k, c in enumerate(at):
            lo, hi = max(int(round(c * FS)) - half, 0), min(int(round(c * FS)) + half, len(e))
            if hi <= lo or e[lo:hi].max() < 0.5 * level[k]:
                continue
            part = e[lo:hi] >= 0.5 * e[lo:hi].max()
            centre = (lo + np.arange(hi - lo)[part]) @ e[lo:hi][part] / e[lo:hi][part].sum()
            error = abs(centre / FS - c)
            worst = max(worst, error)
            found += error <= TOLERANCE
        ty = sdk.import_transform(tones, FS, curves, **options)[0]
        lost = int(np.sum(tone_levels(ty, freqs) < 0.5 * tone_ref))
        result[name] = {"found": int(found), "worst_ms": 1000.0 * float(worst), "lost": lost}
    result["clicks"] = click_losses(sdk)
    result["references"] = measure_references(sdk)
    return result


def click_losses(sdk, speedups=(-0.5, -1.0, -3.0)):
    rng = np.random.default_rng(3)
    x = (0.001 * rng.standard_normal(30 * FS)).astype(np.float32)
    grid = np.arange(0.1, 29.9, 0.1)
    at = np.round((grid + rng.uniform(-0.02, 0.02, len(grid))) * FS).astype(int)
    x[at] = 0.9
    plain = np.abs(sdk.import_transform(x, FS, {})[0])
    ref = np.array([plain[i - 32:i + 32].max() for i in at])
    shares = {}
    for tsf in speedups:
        y = np.abs(sdk.import_transform(x, FS, {}, tsf=tsf)[0])
        out = (at / (1.0 - tsf)).astype(int)
        peaks = np.array([y[max(i - 160, 0):i + 160].max() for i in out])
        shares[str(tsf)] = float(np.mean(peaks < 0.1 * ref))
    return shares


def main(dirs):
    rows = {}
    for d in dirs:
        proc = subprocess.run([sys.executable, __file__, "--child", d], capture_output=True, text=True, check=True, env={"PATH": "/usr/bin:/bin"})
        rows[d] = json.loads(proc.stdout)
    print(f"tone bursts: {len(BURSTS)}, tone segments: 40")
    print("| case | " + " | ".join(f"{d}: bursts found / worst error / segments lost" for d in dirs) + " |")
    print("|---|" + "---|" * len(dirs))
    for name in CASES:
        cells = [f"{r[name]['found']} / {r[name]['worst_ms']:.1f} ms / {r[name]['lost']}" for r in rows.values()]
        print(f"| {name} | " + " | ".join(cells) + " |")
    for tsf in next(iter(rows.values()))["clicks"]:
        cells = [f"{r['clicks'][tsf]:.0%} of clicks below 1/10 of their level" for r in rows.values()]
        print(f"| tsf {tsf} | " + " | ".join(cells) + " |")
    print()
    print("named bursts against the reference call's")
    print("| case | " + " | ".join(f"{d}: kept / reference's / found / worst error" for d in dirs) + " |")
    print("|---|" + "---|" * len(dirs))
    for name in REFERENCE_CASES:
        cells = []
        for r in rows.values():
            c = r["references"][name]
            cells.append(f"{c['kept']} / {c['of']} / {c['found']} / {c['worst_ms']:.1f} ms")
        print(f"| {name} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--child":
        sys.path.insert(0, sys.argv[2])
        import sdk_python3_module

        print(json.dumps(measure(sdk_python3_module)))
    elif len(sys.argv) >= 2:
        main(sys.argv[1:])
    else:
        raise SystemExit(__doc__)
