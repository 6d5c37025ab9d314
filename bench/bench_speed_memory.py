"""Speed and peak memory of import_estimation_f0, import_ola and
import_transform, and how their memory grows with the input and output.

Input: 60 s of the speech-like signal of tests/python/speech_like.py (seed 3;
about 30 % of it digital silence) at 16 and 44.1 kHz, float32; the F0
estimation also on 60 s of white noise, of digital silence and of English
sentences spoken by espeak-ng (needs espeak-ng and sox; its output can vary a
little between versions), each looped to 60 s. Every case runs in a fresh
subprocess:

- time: wall time of the call alone, best and median of REPEATS runs after a
  warm-up run, given as milliseconds per second of input and as x realtime
  (input seconds per wall second, from the best run); cpu/wall is the
  process CPU time over the wall time of the best run (1.0: one core busy);
- memory: the peak resident set the call adds, VmHWM after the call minus
  VmRSS before it, with the high-water mark reset just before the call
  (writing 5 to /proc/self/clear_refs); the call's output array is counted.

Sections:
- speed: every case, time and memory;
- memory: the peak on 10 and 40 s of input, the growth per second of input
  (and of output, for a stretch) and the part that does not grow;
- instructions: instructions per second of input under valgrind's callgrind
  (3 s of input; counts repeat exactly whatever the load; needs valgrind).

Run: python bench/bench_speed_memory.py [speed] [memory] [instructions]
     (no argument: speed and memory; the built module on PYTHONPATH)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
from speech_like import speech_like  # noqa: E402

SECONDS = 60
RATES = (16000, 44100)
# name -> (function, options, runs, signal)
CASES = {
    "f0 defaults": ("import_estimation_f0", {}, 30, "speech-like"),
    "f0 75..600 Hz": ("import_estimation_f0", {"f0_min": 75, "f0_max": 600}, 30, "speech-like"),
    "f0 defaults, espeak": ("import_estimation_f0", {}, 30, "espeak"),
    "f0 defaults, noise": ("import_estimation_f0", {}, 30, "noise"),
    "f0 defaults, silence": ("import_estimation_f0", {}, 30, "silence"),
    "ola defaults": ("import_ola", {}, 30, "speech-like"),
    "transform defaults": ("import_transform", {}, 7, "speech-like"),
    "transform psf 1.5": ("import_transform", {"psf": 1.5}, 7, "speech-like"),
    "transform set_f0 150": ("import_transform", {"set_f0": 150}, 7, "speech-like"),
    "transform tsf 1": ("import_transform", {"tsf": 1}, 7, "speech-like"),
    "transform tsf -0.5": ("import_transform", {"tsf": -0.5}, 7, "speech-like"),
}
SENTENCES = (
    "The birch canoe slid on the smooth planks.",
    "Glue the sheet to the dark blue background.",
    "It's easy to tell the depth of a well.",
    "These days a chicken leg is a rare dish.",
)

CHILD = r"""
import json, sys, time
import numpy as np
import sdk_python3_module as sdk

def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])

path, fs, function, options, runs = sys.argv[1], float(sys.argv[2]), sys.argv[3], json.loads(sys.argv[4]), int(sys.argv[5])
x = np.load(path)
call = (lambda: sdk.import_transform(x, fs, {}, **options)) if function == "import_transform" \
    else (lambda: getattr(sdk, function)(x, fs, **options))
before = status("VmRSS")
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
out = call()
peak = status("VmHWM") - before
out_len = len(out[0]) if function == "import_transform" else len(out)
del out
walls, cpus = [], []
for _ in range(runs):
    c0, w0 = time.process_time(), time.perf_counter()
    call()
    walls.append(time.perf_counter() - w0)
    cpus.append(time.process_time() - c0)
best = int(np.argmin(walls)) if walls else None
print(json.dumps({"best": walls[best] if walls else None, "median": float(np.median(walls)) if walls else None,
                  "cpu": cpus[best] if walls else None, "peak_kib": peak, "rss_before_kib": before,
                  "out_len": out_len}))
"""


def espeak(fs, tmp):
    """Sentences spoken by espeak-ng (a male and a female voice), converted to
    fs by sox, one after the other; None without espeak-ng or sox."""
    if shutil.which("espeak-ng") is None or shutil.which("sox") is None:
        return None
    parts = []
    for voice in ("en", "en+f3"):
        for text in SENTENCES:
            raw, wav = os.path.join(tmp, "raw.wav"), os.path.join(tmp, "fs.wav")
            subprocess.run(["espeak-ng", "-v", voice, "-w", raw, text], check=True)
            subprocess.run(["sox", raw, "-r", str(fs), "-c", "1", "-b", "16", wav], check=True)
            with wave.open(wav, "rb") as w:
                parts.append(np.frombuffer(w.readframes(w.getnframes()), dtype="<i2") / 32768.0)
    return np.concatenate(parts).astype(np.float32)


def audio(fs, seconds, signal="speech-like", tmp=None):
    n = int(seconds * fs)
    if signal == "noise":
        return (0.1 * np.random.default_rng(1).standard_normal(n)).astype(np.float32)
    if signal == "silence":
        return np.zeros(n, np.float32)
    if signal == "espeak":
        cycle = espeak(fs, tmp)
        if cycle is None:
            return None
    else:
        cycle, _ = speech_like(fs)
        cycle, _ = speech_like(fs, rng=np.random.default_rng(3), repeats=int(np.ceil(n / len(cycle))))
    return np.tile(cycle, int(np.ceil(n / len(cycle))))[:n]


def run_case(path, fs, function, options, runs):
    proc = subprocess.run([sys.executable, "-c", CHILD, path, str(fs), function, json.dumps(options), str(runs)],
                          capture_output=True, text=True)
    if proc.returncode != 0:
        raise SystemExit(proc.stderr)
    return json.loads(proc.stdout)


def speed(tmp):
    print(f"== {SECONDS} s of speech-like audio per call; time: best and median of the runs after a warm-up; "
          "memory: peak resident memory the call adds (output included)")
    print(f"{'case':22s} {'fs':>6s} {'runs':>4s} {'ms/s best':>10s} {'ms/s median':>12s} {'x realtime':>11s} "
          f"{'cpu/wall':>8s} {'peak MB':>8s} {'MB/s in':>8s}")
    for fs in RATES:
        for name, (function, options, runs, signal) in CASES.items():
            path = os.path.join(tmp, f"{fs}{signal}.npy")
            if not os.path.exists(path):
                x = audio(fs, SECONDS, signal, tmp)
                if x is None:
                    print(f"{name:22s} {fs:6d} skipped: espeak-ng or sox not installed")
                    continue
                np.save(path, x)
            r = run_case(path, fs, function, options, runs)
            peak_mb = r["peak_kib"] * 1024 / 1e6
            print(f"{name:22s} {fs:6d} {runs:4d} {1000 * r['best'] / SECONDS:10.2f} "
                  f"{1000 * r['median'] / SECONDS:12.2f} {SECONDS / r['best']:11.0f} {r['cpu'] / r['best']:8.2f} "
                  f"{peak_mb:8.1f} {peak_mb / SECONDS:8.3f}", flush=True)
    print(f"(resident before the call, with Python, NumPy, the module and the input: "
          f"{r['rss_before_kib'] / 1024:.0f} MiB in the last case)")


def memory(tmp):
    print("\n== peak memory the call adds, on 10 and 40 s of speech-like audio: the growth per second of input")
    print("   (and per second of output where the output is longer) and what is left at 0 s")
    print(f"{'case':22s} {'fs':>6s} {'10 s: MB':>9s} {'40 s: MB':>9s} {'MB per s in':>12s} {'MB per s out':>13s} "
          f"{'MB at 0 s':>10s}")
    for fs in RATES:
        for name, (function, options, _, signal) in CASES.items():
            if signal != "speech-like" or name == "f0 75..600 Hz":
                continue
            figures = []
            for seconds in (10, 40):
                path = os.path.join(tmp, f"m{fs}_{seconds}.npy")
                if not os.path.exists(path):
                    np.save(path, audio(fs, seconds))
                r = run_case(path, fs, function, options, 0)
                out_seconds = r["out_len"] / fs if function == "import_transform" else seconds
                figures.append((seconds, out_seconds, r["peak_kib"] * 1024 / 1e6))
            (s1, o1, p1), (s2, o2, p2) = figures
            per_in = (p2 - p1) / (s2 - s1)
            per_out = f"{(p2 - p1) / (o2 - o1):13.3f}" if abs(o2 - s2) > 1 else " " * 13
            print(f"{name:22s} {fs:6d} {p1:9.1f} {p2:9.1f} {per_in:12.3f} {per_out} {p1 - per_in * s1:10.1f}",
                  flush=True)


def instructions(tmp):
    print("\n== instructions per second of input (callgrind, the first 3 s of each case's signal, "
          "inside the run_* entry point; Python and NumPy excluded)")
    collect = {"import_transform": "*run_transform*", "import_estimation_f0": "*run_estimation_f0*",
               "import_ola": "*run_ola*"}
    module_dir = os.path.dirname(os.path.abspath(__import__("sdk_python3_module").__file__))
    script = ("import sys, json, numpy as np; sys.path.insert(0, sys.argv[1]); import sdk_python3_module as sdk; "
              "x = np.load(sys.argv[2]); fs = float(sys.argv[3]); f = sys.argv[4]; o = json.loads(sys.argv[5]); "
              "sdk.import_transform(x, fs, {}, **o) if f == 'import_transform' else getattr(sdk, f)(x, fs, **o)")
    print(f"{'case':22s} {'fs':>6s} {'instructions per s':>20s}")
    for fs in RATES:
        for name, (function, options, _, signal) in CASES.items():
            path = os.path.join(tmp, f"i{fs}{signal}.npy")
            if not os.path.exists(path):
                x = audio(fs, 3, signal, tmp)
                if x is None:
                    print(f"{name:22s} {fs:6d} skipped: espeak-ng or sox not installed")
                    continue
                np.save(path, x)
            out = os.path.join(tmp, "callgrind.out")
            cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                   f"--toggle-collect={collect[function]}", sys.executable, "-c", script, module_dir, path,
                   str(fs), function, json.dumps(options)]
            proc = subprocess.run(cmd, capture_output=True, text=True, env={**os.environ, "PYTHONPATH": ""})
            if proc.returncode != 0:
                raise SystemExit(proc.stderr[-2000:])
            text = open(out).read()
            match = re.search(r"^summary:\s*(\d+)", text, re.M) or re.search(r"^totals:\s*(\d+)", text, re.M)
            print(f"{name:22s} {fs:6d} {int(match.group(1)) / 3:20,.0f}", flush=True)


SECTIONS = {"speed": speed, "memory": memory, "instructions": instructions}

if __name__ == "__main__":
    import sdk_python3_module as sdk

    print(f"module {sdk.import_version}, Python {sys.version.split()[0]}, numpy {np.__version__}, "
          f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")
    with tempfile.TemporaryDirectory() as tmp:
        for name in sys.argv[1:] or ["speed", "memory"]:
            SECTIONS[name](tmp)
