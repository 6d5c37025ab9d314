"""Output level of import_transform against its input, and how often the four
correction ceilings act.

1. Peak bound: hostile signals (clicks, tones, sines, square and sawtooth
   waves, sweeps, a voice that starts or stops dead, noise, speech-like) under
   14 settings, eq on and off, at 8 to 48 kHz, each call at a framing drawn at
   random (three per signal, setting, eq and rate: hop from 1 to 2048 samples, inner segment from the hop to 8 hops
   or one hop exactly, first_frame_at_t0 on or off; framings the call refuses
   are counted and skipped), plus every setting at the default framing. The
   figure is the output peak over the input peak, in dB.
2. Pitched-up single-sample clicks (click trains at 2, 7 and 20 per second
   and a lone click after digital silence): output RMS over input RMS, per
   framing class, over 16, 44.1 and 48 kHz and the settings of the tests plus
   psf 2 beside tsf 1.5, with hops of the default and drawn at random.
3. Ceilings on speech-like signals (tests/python/speech_like.py, a sustained
   vowel gliding 180 -> 250 Hz, and a clipped voice): the share of frames in
   which each ceiling held the segment, counted by bench/transform_probe.cpp.
4. The input sample bound: samples of magnitude 2^32 give finite output,
   the next float32 above it and infinities are refused.
5. For comparison, the hostile signals at 16 kHz without the ceilings
   (bench/transform_probe.cpp --no-ceilings), at the default framing and
   with an inner segment of one hop.

Inputs are deterministic (fixed seeds). Run from the top of the source tree:
    PYTHONPATH=build/python python bench/output_level.py [1] [2] [3] [4] [5]
(the module on PYTHONPATH; part 3 builds the probe driver into build-probe/).
"""
import concurrent.futures
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
sys.path.insert(0, HERE)
from speech_like import VOWEL_A, VOWEL_I, speech_like, vowel  # noqa: E402

import sdk_python3_module as sdk  # noqa: E402

RATES = (8000, 16000, 22050, 44100, 48000)
WORKERS = 6
RANDOM_FRAMINGS = 3  # per signal, setting, eq and rate


# ---------------------------------------------------------------- signals
def _t(fs, seconds):
    return np.arange(int(round(seconds * fs))) / fs


def clicks(fs):
    x = np.zeros(int(0.6 * fs))
    x[:: round(0.05 * fs)] = 0.8
    return x


def impulse_train(rate):
    def make(fs):
        x = np.zeros(int(round(0.6 * fs)))
        x[:: int(round(fs / rate))] = 0.8
        return x
    return make


def lone_click(fs):
    x = np.zeros(int(round(0.6 * fs)))
    x[int(round(0.3 * fs))] = 0.8
    return x


def tone_sequence(fs):
    t = _t(fs, 0.1)
    return np.concatenate([0.25 * np.sin(2 * np.pi * min(f, 0.45 * fs) * t)
                           for f in (700, 2300, 1100, 4700, 3100, 1700, 5000, 3900)])


def sine(f):
    return lambda fs: 0.5 * np.sin(2 * np.pi * f(fs) * _t(fs, 0.5))


def square(fs):
    return np.where((82.41 * _t(fs, 0.3)) % 1.0 < 0.5, 1.0, -1.0)


def sawtooth(fs):
    return 0.5 * (2 * ((110 * _t(fs, 0.3)) % 1.0) - 1)


def sweep(fs):
    t = _t(fs, 0.5)
    return 0.5 * np.sin(2 * np.pi * (50 * t + (0.45 * fs - 50) * t * t / (2 * 0.5)))


def dense_tones(fs):
    t = _t(fs, 0.02)
    freqs = (400, 2500, 900, 5100, 1500, 3300, 700, 6100, 1200, 4200) * 2
    return np.concatenate([0.5 * np.sin(2 * np.pi * min(f, 0.45 * fs) * t) for f in freqs])


def steady_voice(fs, seconds, f0=140.0):
    t = _t(fs, seconds)
    v = sum(np.sin(2 * np.pi * f0 * k * t + 0.3 * k * k) / k for k in range(1, int(0.45 * fs / f0) + 1))
    return 0.5 * v / np.abs(v).max()


def voice_into_silence(fs):
    return np.concatenate([steady_voice(fs, 0.2), np.zeros(int(0.1 * fs))])


def voice_after_silence(fs):
    return np.concatenate([np.zeros(int(0.3 * fs)), steady_voice(fs, 0.3, 120.0), np.zeros(int(0.1 * fs))])


def noise(fs):
    return 0.3 * np.random.default_rng(5).standard_normal(int(0.4 * fs))


def speech(fs):
    return speech_like(fs)[0]


HOSTILE = {
    "clicks 20/s": clicks, "lone click": lone_click, "clicks 7/s": impulse_train(7),
    "tone sequence": tone_sequence, "sine 1 kHz": sine(lambda fs: 1000.0), "sine 3 kHz": sine(lambda fs: 3000.0),
    "sine 0.45 fs": sine(lambda fs: 0.45 * fs), "square 82.41 Hz": square, "sawtooth 110 Hz": sawtooth,
    "sweep": sweep, "dense tones": dense_tones, "voice into silence": voice_into_silence,
    "voice after silence": voice_after_silence, "noise": noise, "speech-like": speech,
}

PSFS = "psfs 0.6 -> 2"
SETTINGS = {
    "defaults": {}, "tsf 1.5": {"tsf": 1.5}, "tsf 3": {"tsf": 3}, "tsf -0.5": {"tsf": -0.5},
    "psf 0.6": {"psf": 0.6}, "psf 1.5": {"psf": 1.5}, "psf 2": {"psf": 2}, "tsf 1.5 psf 1.5": {"tsf": 1.5, "psf": 1.5},
    "esf 0.7": {"esf": 0.7}, "esf 1.3": {"esf": 1.3}, "set_f0 300": {"set_f0": 300}, "set_f0 80": {"set_f0": 80},
    "psf 1.4 phase_rand_std 1": {"psf": 1.4, "phase_rand_std": 1}, PSFS: {},
}


def curves_for(setting, seconds):
    if setting != PSFS:
        return {}
    return {"psfs_ts": np.array([0.0, seconds], np.float32), "psfs_vs": np.array([0.6, 2.0], np.float32)}


def peak(x):
    return float(np.max(np.abs(x))) if len(x) else 0.0


def rms(x):
    return float(np.sqrt(np.mean(np.square(x, dtype=np.float64))))


def framing_class(hop, inner, default):
    if default:
        return "default"
    r = inner / hop
    return "inner = hop" if r == 1 else ("1-2 hops" if r <= 2 else ("2-4 hops" if r <= 4 else "4-8 hops"))


def draw_framing(rng, fs):
    """(options, class): a hop log-uniform in 1..2048 (2..32 one time in ten),
    an inner segment of one hop (one time in four) or 1 to 8 hops."""
    hop = int(round(math.exp(rng.uniform(math.log(2), math.log(32))))) if rng.uniform() < 0.1 else \
        int(round(math.exp(rng.uniform(0.0, math.log(2048)))))
    inner = hop if rng.uniform() < 0.25 else min(16384, int(round(hop * math.exp(rng.uniform(0.0, math.log(8))))))
    inner = max(inner, 2, hop)
    options = {"timestep": hop, "winlen_inner": inner, "first_frame_at_t0": bool(rng.integers(2))}
    return options, framing_class(hop, inner, False)


# ---------------------------------------------------------------- part 1
def peak_case(case):
    name, fs, setting, eq, framing, cls = case
    x = HOSTILE[name](fs).astype(np.float32)
    if framing.get("timestep", 99) < 16:  # short hops: a short excerpt keeps the call quick
        start = max(int(np.argmax(np.abs(x) > 0.01 * peak(x))) - int(0.05 * fs), 0)
        x = x[start:start + int(0.15 * fs)]
    options = dict(SETTINGS[setting], eq=eq, **framing)
    try:
        y, _ = sdk.import_transform(x, fs, curves_for(setting, len(x) / fs), **options)
    except ValueError:
        return case, None
    if not np.all(np.isfinite(y)):
        return case, float("inf")
    return case, 20 * math.log10(max(peak(y), 1e-30) / peak(x))


def part_peak_bound():
    rng = np.random.default_rng(2026)
    cases = []
    for fs in RATES:
        for name in HOSTILE:
            for setting in SETTINGS:
                for eq in (True, False):
                    cases.append((name, fs, setting, eq, {}, "default"))
                    for _ in range(RANDOM_FRAMINGS):
                        framing, cls = draw_framing(rng, fs)
                        cases.append((name, fs, setting, eq, framing, cls))
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        results = list(pool.map(peak_case, cases, chunksize=4))
    done = [(c, r) for c, r in results if r is not None]
    refused = len(results) - len(done)
    print(f"## 1. Output peak over input peak, dB ({len(done)} calls, {refused} framings refused and skipped)\n")
    print("| framing | calls | median | max | worst case |")
    print("|---|---|---|---|---|")
    for cls in ("default", "inner = hop", "1-2 hops", "2-4 hops", "4-8 hops", "all"):
        part = [(c, r) for c, r in done if cls == "all" or c[5] == cls]
        if not part:
            continue
        worst = max(part, key=lambda p: p[1])
        c = worst[0]
        print(f"| {cls} | {len(part)} | {np.median([r for _, r in part]):.1f} | {worst[1]:.2f} | "
              f"{c[0]}, {c[1]} Hz, {c[2]}, eq {c[3]}, {c[4] or 'default framing'} |")
    print()
    print("| eq | max dB | | rate | max dB |")
    print("|---|---|---|---|---|")
    for i in range(max(2, len(RATES))):
        left = ("on", "off")[i] if i < 2 else ""
        lv = f"{max(r for c, r in done if c[3] == (i == 0)):.2f}" if i < 2 else ""
        right = RATES[i] if i < len(RATES) else ""
        rv = f"{max(r for c, r in done if c[1] == RATES[i]):.2f}" if i < len(RATES) else ""
        print(f"| {left} | {lv} | | {right} | {rv} |")
    top = max(r for _, r in done)
    print(f"\nlargest ratio: {10 ** (top / 20):.5f} times (the output ceiling: 3.8 times, {20 * math.log10(3.8):.3f} dB)")
    inf = sum(1 for _, r in done if r == float("inf"))
    print(f"\nnon-finite outputs: {inf}; calls above 3.8 times: {sum(1 for _, r in done if r > 20 * math.log10(3.8) + 1e-4)}\n")


# ---------------------------------------------------------------- part 2
CLICK_SIGNALS = {"clicks 2/s": impulse_train(2), "clicks 7/s": impulse_train(7), "clicks 20/s": impulse_train(20),
                 "lone click": lone_click}
CLICK_SETTINGS = {
    "psf 1.5": {"psf": 1.5}, "tsf 1.5 psf 1.5": {"tsf": 1.5, "psf": 1.5}, "psf 2": {"psf": 2},
    "tsf 1.5 psf 2": {"tsf": 1.5, "psf": 2}, PSFS: {}, "psf 1.4 phase_rand_std 1": {"psf": 1.4, "phase_rand_std": 1},
}
CLICK_RATES = (16000, 44100, 48000)
RANDOM_CLICK_HOPS = 10  # per first_frame_at_t0 and rate, each with an inner segment of one and of 1 to 2 hops
# Framings reported on their own: (signal rate, setting, framing).
NAMED_CLICK_CASES = [
    (48000, "tsf 1.5 psf 2", {"timestep": 37, "winlen_inner": 37}),
    (8000, "psf 0.6", {"timestep": 333, "winlen_inner": 333, "first_frame_at_t0": False}),
]


def click_framings(fs, rng):
    """(class, options): the default; inner segments of 1, 1.1, 1.25, 1.5 and 2
    default hops; 20 ms over a 2.5 ms hop; and hops drawn at random (8 to 480
    samples) with inner segments of one and of 1 to 2 hops, t0 on and off."""
    hop = int(fs * 0.005)
    out = [("default", {})]
    for r in (1.0, 1.1, 1.25, 1.5, 2.0):
        out.append(("inner = hop" if r == 1 else "1-2 hops", {"timestep": hop, "winlen_inner": int(round(r * hop))}))
    out.append(("long inner, short hop", {"timestep": hop // 2}))
    for t0 in (True, False):
        for _ in range(RANDOM_CLICK_HOPS):
            h = int(round(math.exp(rng.uniform(math.log(8), math.log(480)))))
            out.append(("inner = hop", {"timestep": h, "winlen_inner": h, "first_frame_at_t0": t0}))
            out.append(("1-2 hops", {"timestep": h, "winlen_inner": int(round(h * rng.uniform(1.0, 2.0))),
                                     "first_frame_at_t0": t0}))
    return out


def click_case(case):
    name, fs, setting, cls, framing = case
    x = CLICK_SIGNALS[name](fs).astype(np.float32)
    try:
        y, _ = sdk.import_transform(x, fs, curves_for(setting, len(x) / fs), **{**SETTINGS, **CLICK_SETTINGS}[setting],
                                **framing)
    except ValueError:
        return case, None
    return case, rms(y) / rms(x)


def part_clicks():
    rng = np.random.default_rng(37)
    cases = []
    for fs in CLICK_RATES:
        framings = click_framings(fs, rng)
        for name in CLICK_SIGNALS:
            for setting in CLICK_SETTINGS:
                for cls, framing in framings:
                    cases.append((name, fs, setting, cls, framing))
    named = [(name, fs, setting, "named", framing) for fs, setting, framing in NAMED_CLICK_CASES for name in CLICK_SIGNALS]
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        results = [(c, r) for c, r in pool.map(click_case, cases, chunksize=4) if r is not None]
        named = list(pool.map(click_case, named))
    print(f"## 2. Pitched-up clicks: output RMS over input RMS ({len(results)} calls)\n")
    print("| framing | calls | median | max (dB) | worst case |")
    print("|---|---|---|---|---|")
    for cls in ("default", "long inner, short hop", "1-2 hops", "inner = hop", "all"):
        part = [(c, r) for c, r in results if cls == "all" or c[3] == cls]
        worst = max(part, key=lambda p: p[1])
        c = worst[0]
        print(f"| {cls} | {len(part)} | {np.median([r for _, r in part]):.2f} | {worst[1]:.2f} "
              f"({20 * math.log10(worst[1]):.1f}) | {c[0]}, {c[1]} Hz, {c[2]}, {c[4] or 'default framing'} |")
    print()
    print("| framing | first_frame_at_t0 | max |")
    print("|---|---|---|")
    for cls in ("inner = hop", "1-2 hops"):
        for t0 in (True, False):
            part = [r for c, r in results if c[3] == cls and c[4].get("first_frame_at_t0", True) == t0]
            print(f"| {cls} | {t0} | {max(part):.2f} |")
    print("\nsingle framings:\n")
    print("| signal | rate | setting | framing | RMS ratio |")
    print("|---|---|---|---|---|")
    for c, r in named:
        print(f"| {c[0]} | {c[1]} | {c[2]} | {c[4]} | {r:.2f} |")
    print()


# ---------------------------------------------------------------- part 3
def glide(fs):
    x, _ = vowel(180.0, 250.0, 2.0, fs, VOWEL_A)
    return (0.5 * x).astype(np.float32)


def clipped(fs):
    return np.clip(8.0 * speech_like(fs)[0], -0.5, 0.5).astype(np.float32)


CEILING_SIGNALS = {"speech-like": lambda fs: speech_like(fs)[0],
                   "speech-like, F0 90 -> 110 and 220 -> 200 Hz": lambda fs: speech_like(fs, glides=((90.0, 110.0), (220.0, 200.0)))[0],
                   "vowel /a/ 180 -> 250 Hz": glide, "speech-like clipped": clipped}
CEILING_SETTINGS = {
    "defaults": {}, "tsf 1.5": {"tsf": 1.5}, "tsf -0.5": {"tsf": -0.5}, "psf 0.6": {"psf": 0.6},
    "psf 2": {"psf": 2}, "esf 0.7": {"esf": 0.7}, "esf 1.3": {"esf": 1.3}, "set_f0 300": {"set_f0": 300},
    "set_f0 80": {"set_f0": 80}, "set_f0 400": {"set_f0": 400},
}
CEILING_RATES = (16000, 22050, 44100, 48000)
KINDS = ("envelope", "band", "output", "energy")


def ceiling_case(case):
    import probe
    name, fs, setting, eq = case
    _, counts = probe.run(CEILING_SIGNALS[name](fs), fs, dict(CEILING_SETTINGS[setting], eq=str(eq).lower()))
    return case, counts


def part_ceilings():
    import probe
    probe.build()
    cases = [(name, fs, setting, eq) for name in CEILING_SIGNALS for fs in CEILING_RATES
             for setting in CEILING_SETTINGS for eq in (True, False)]
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        results = list(pool.map(ceiling_case, cases))
    print("## 3. Frames a ceiling held, largest share over 16-48 kHz (eq on / eq off)\n")
    print("| signal | setting | " + " | ".join(KINDS) + " |")
    print("|---|---|" + "---|" * len(KINDS))
    for name in CEILING_SIGNALS:
        for setting in CEILING_SETTINGS:
            cells = []
            for kind in KINDS:
                pair = []
                for eq in (True, False):
                    shares = [c[kind] / c["frames"] for (n, fs, s, e), c in results if n == name and s == setting and e == eq]
                    counts = [(c[kind], c["frames"]) for (n, fs, s, e), c in results if n == name and s == setting and e == eq]
                    k = int(np.argmax(shares))
                    pair.append("0" if counts[k][0] == 0 else f"{counts[k][0]}/{counts[k][1]}")
                cells.append(" / ".join(pair))
            if any(cell != "0 / 0" for cell in cells) or setting == "defaults":
                print(f"| {name} | {setting} | " + " | ".join(cells) + " |")
    print("\n(rows where no ceiling acted at any rate, eq on or off, are left out but for the defaults)\n")
    quiet = [(n, s) for n in CEILING_SIGNALS for s in CEILING_SETTINGS
             if all(c[k] == 0 for (nn, fs, ss, e), c in results if nn == n and ss == s for k in KINDS)]
    print("no ceiling acted: " + "; ".join(f"{n}: {s}" for n, s in quiet) + "\n")


# ---------------------------------------------------------------- part 4
def part_sample_bound():
    print("## 4. The input sample bound (2^32)\n")
    bound = np.float32(2.0 ** 32)
    above = np.nextafter(bound, np.float32(np.inf))
    rows = []
    for name in ("clicks 20/s", "sine 3 kHz", "square 82.41 Hz", "noise", "speech-like"):
        for setting in ("defaults", "psf 2", "psf 0.6", "tsf 1.5 psf 1.5", "set_f0 80"):
            for fs in (16000, 44100):
                x = HOSTILE[name](fs)
                x = (x / np.abs(x).max() * bound).astype(np.float32)
                y, _ = sdk.import_transform(x, fs, {}, **SETTINGS[setting])
                rows.append((np.all(np.isfinite(y)), peak(y) / peak(x)))
    print(f"peak 2^32: {sum(ok for ok, _ in rows)} of {len(rows)} calls give finite output "
          f"(output peak at most {20 * math.log10(max(r for _, r in rows)):.2f} dB above the input's)")
    for label, value, dtype in (("next float32 above 2^32", above, np.float32), ("-2^32", -bound, np.float32),
                                ("inf", np.inf, np.float32), ("-inf", -np.inf, np.float32),
                                ("1e39 as float64", 1e39, np.float64), ("2^32 as float64 + 1", 2.0 ** 32 + 1, np.float64)):
        x = np.zeros(16000, dtype)
        x[8000] = value
        try:
            sdk.import_transform(x, 16000, {})
            verdict = "accepted"
        except ValueError as error:
            verdict = f"refused: {error}"
        print(f"- sample {label}: {verdict}")
    print()


# ---------------------------------------------------------------- part 5
def free_case(case):
    import probe
    name, fs, setting, eq, framing = case
    x = HOSTILE[name](fs).astype(np.float32)
    curves = {k: list(v) for k, v in curves_for(setting, len(x) / fs).items()}
    options = dict(SETTINGS[setting], eq=str(eq).lower(), **framing)
    y, _ = probe.run(x, fs, options, curves, ceilings=False)
    return case, (float("inf") if not np.all(np.isfinite(y)) else peak(y) / peak(x))


def part_without_ceilings():
    import probe
    probe.build()
    framings = {"default": {}, "inner = hop": {"timestep": 80, "winlen_inner": 80}}
    cases = [(name, 16000, setting, eq, framing) for name in HOSTILE for setting in SETTINGS for eq in (True, False)
             for framing in framings.values()]
    with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
        results = list(pool.map(free_case, cases))
    print(f"## 5. Without the ceilings (bench/transform_probe.cpp --no-ceilings), 16 kHz, {len(results)} calls: "
          "output peak over input peak\n")
    print("| framing | eq | median | max | calls above 3.8 times | worst case |")
    print("|---|---|---|---|---|---|")
    for label, framing in framings.items():
        for eq in (True, False):
            part = [(c, r) for c, r in results if c[4] == framing and c[3] == eq]
            worst = max(part, key=lambda p: p[1])
            print(f"| {label} | {'on' if eq else 'off'} | {np.median([r for _, r in part]):.2f} | {worst[1]:.3g} | "
                  f"{sum(1 for _, r in part if r > 3.8)} of {len(part)} | {worst[0][0]}, {worst[0][2]} |")
    print()


def main(parts):
    print(f"numpy {np.__version__}, Python {sys.version.split()[0]}\n")
    table = {"1": part_peak_bound, "2": part_clicks, "3": part_ceilings, "4": part_sample_bound,
             "5": part_without_ceilings}
    for p in parts or sorted(table):
        table[p]()


if __name__ == "__main__":
    main(sys.argv[1:])
