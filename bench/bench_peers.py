"""x-realtime factors of import_estimation_f0 and import_transform next to
their peers, in one run: 60 s of speech-like audio (tests/python/speech_like.py)
at 16 kHz (and 44.1 kHz for F0).

- import_estimation_f0 (defaults: 5 ms hop, F0 range 27.5 .. 3520 Hz) against
  Praat's autocorrelation pitch (praat-parselmouth, Sound.to_pitch_ac with the
  same hop and range, and both at Praat's default range 75 .. 600 Hz);
- import_transform psf 1.5, set_f0 150, tsf 1 and defaults against the
  rubberband command-line tool's R2 engine (-2 -f 1.5, -2 -F -f 1.5, -2 -t 2,
  -2 -t 1). For import_transform the time is that of the call; for rubberband
  that of the whole run, WAV reading and writing included.

Each build given on the command line (a directory holding a built
sdk_python3_module*.so, e.g. a build of main and this one) is measured in its
own subprocess, so several builds are compared in the same run; without one,
the module on PYTHONPATH is measured. A peer that is not installed is skipped
with a note (pip install praat-parselmouth; apt-get install rubberband-cli).
Figures are the best of F0_REPEATS runs for F0, of REPEATS runs otherwise, in
each of ROUNDS turns of every build.

Run: python bench/bench_peers.py [BUILD_DIR ...]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
sys.path.insert(0, HERE)
from bench_transform import best_time, run_measured, write_wav  # noqa: E402
from speech_like import speech_like  # noqa: E402

SECONDS = 60
REPEATS = 3      # runs of import_transform and rubberband
F0_REPEATS = 10  # runs of the quicker F0 estimators
ROUNDS = 2       # turns of each build
F0_RANGE = (27.5, 3520.0)  # import_estimation_f0's defaults
PRAAT_RANGE = {"f0_min": 75.0, "f0_max": 600.0}  # Praat's defaults

# name -> (function, sample rate, options, peer label, peer arguments or None)
CASES = {
    "f0 16 kHz": ("import_estimation_f0", 16000, {}, "praat to_pitch_ac", None),
    "f0 44.1 kHz": ("import_estimation_f0", 44100, {}, "praat to_pitch_ac", None),
    "f0 16 kHz 75-600 Hz": ("import_estimation_f0", 16000, PRAAT_RANGE, "praat to_pitch_ac 75-600 Hz", None),
    "f0 44.1 kHz 75-600 Hz": ("import_estimation_f0", 44100, PRAAT_RANGE, "praat to_pitch_ac 75-600 Hz", None),
    "transform psf 1.5": ("import_transform", 16000, {"psf": 1.5}, "rubberband -2 -f 1.5", ["-2", "-f", "1.5"]),
    "  (formants kept)": (None, 16000, None, "rubberband -2 -F -f 1.5", ["-2", "-F", "-f", "1.5"]),
    "transform set_f0 150": ("import_transform", 16000, {"set_f0": 150.0}, None, None),
    "transform tsf 1": ("import_transform", 16000, {"tsf": 1.0}, "rubberband -2 -t 2", ["-2", "-t", "2"]),
    "transform defaults": ("import_transform", 16000, {}, "rubberband -2 -t 1", ["-2", "-t", "1"]),
}


def audio(fs):
    """SECONDS of speech-like audio at fs, the same for every run."""
    cycle, _ = speech_like(fs)
    repeats = int(np.ceil(SECONDS * fs / len(cycle)))
    x, _ = speech_like(fs, rng=np.random.default_rng(3), repeats=repeats)
    return x[: SECONDS * fs]


def child(module_dir, audio_dir):
    """Times every case with the module of module_dir (or PYTHONPATH's); prints JSON."""
    if module_dir != "-":
        sys.path.insert(0, module_dir)
    import sdk_python3_module as sdk

    figures = {}
    for case, (function, fs, options, _, _) in CASES.items():
        if function is None:
            continue
        x = np.load(os.path.join(audio_dir, f"{fs}.npy"))
        if function == "import_transform":
            seconds = best_time(lambda: sdk.import_transform(x, float(fs), {}, **options), REPEATS)
        else:
            seconds = best_time(lambda: sdk.import_estimation_f0(x, float(fs), **options), F0_REPEATS)
        figures[case] = SECONDS / seconds
    print(json.dumps({"module": sdk.__file__, "figures": figures}))


def measure_build(module_dir, audio_dir):
    env = dict(os.environ)
    if module_dir != "-":
        env["PYTHONPATH"] = ""
    proc = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", module_dir, audio_dir],
                          capture_output=True, text=True, env=env)
    if proc.returncode != 0:
        raise SystemExit(f"measuring {module_dir} failed:\n{proc.stderr}")
    return json.loads(proc.stdout.strip().splitlines()[-1])


def praat_pitch():
    try:
        import parselmouth
    except ImportError:
        print("note: praat-parselmouth is not installed; to_pitch_ac is skipped")
        return None

    def run(x, fs, floor, ceiling):
        sound = parselmouth.Sound(x.astype(np.float64), sampling_frequency=fs)
        return sound.to_pitch_ac(time_step=0.005, pitch_floor=floor, pitch_ceiling=ceiling)

    return run


def peer_figures(audio_dir, tmp):
    """Peer label -> x-realtime factor, for every peer that is installed."""
    figures = {}
    pitch = praat_pitch()
    rubberband = shutil.which("rubberband")
    if rubberband is None:
        print("note: rubberband is not installed (apt-get install rubberband-cli); it is skipped")
    wav = os.path.join(tmp, "16000.wav")
    write_wav(wav, np.load(os.path.join(audio_dir, "16000.npy")))
    for function, fs, options, label, args in CASES.values():
        if label is None or (label, fs) in figures:
            continue
        if args is None and pitch is not None:
            x = np.load(os.path.join(audio_dir, f"{fs}.npy"))
            floor, ceiling = options.get("f0_min", F0_RANGE[0]), options.get("f0_max", F0_RANGE[1])
            figures[label, fs] = SECONDS / best_time(lambda: pitch(x, fs, floor, ceiling), F0_REPEATS)
        elif args is not None and rubberband is not None:
            out = os.path.join(tmp, "out.wav")
            runs = [run_measured([rubberband, "-q", *args, wav, out])[0] for _ in range(REPEATS)]
            figures[label, fs] = SECONDS / min(runs)
    return figures


def main(builds):
    builds = builds or ["-"]
    with tempfile.TemporaryDirectory() as tmp:
        for fs in sorted({case[1] for case in CASES.values()}):
            np.save(os.path.join(tmp, f"{fs}.npy"), audio(fs))
        # Builds take turns, ROUNDS times, so that a busy spell of the machine
        # does not fall on one build only; each figure is the best of them.
        results = [measure_build(d, tmp) for d in builds]
        for _ in range(ROUNDS - 1):
            for result, d in zip(results, builds):
                again = measure_build(d, tmp)["figures"]
                result["figures"] = {case: max(v, again[case]) for case, v in result["figures"].items()}
        peers = peer_figures(tmp, tmp)
    print(f"{SECONDS} s of speech-like audio, x realtime (audio seconds / wall seconds), "
          f"best of {F0_REPEATS} runs for F0, of {REPEATS} for the transform, in {ROUNDS} turns of each build")
    for i, r in enumerate(results):
        print(f"  build {i + 1}: {r['module']}")
    header = f"{'case':22s}" + "".join(f"{'build ' + str(i + 1):>10s}" for i in range(len(results)))
    if len(results) > 1:
        header += f"{'last/1st':>10s}"
    print(header + "   peer")
    for case, (function, fs, _, label, _) in CASES.items():
        line = f"{case:22s}"
        if function is None:
            line += " " * (10 * len(results) + (10 if len(results) > 1 else 0))
        else:
            values = [r["figures"][case] for r in results]
            line += "".join(f"{v:10.1f}" for v in values)
            if len(values) > 1:
                line += f"{values[-1] / values[0]:9.2f}x"
        if label is not None:
            peer = peers.get((label, fs))
            line += f"   {label}: " + (f"{peer:.1f}" if peer is not None else "not installed")
        print(line)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1:])
