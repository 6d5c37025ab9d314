"""x-realtime factor and peak memory of import_transform on 60 s of 16 kHz
speech-like audio, next to the rubberband command-line tool for the same
stretch and pitch factors.

Each case runs in its own subprocess; its peak memory is that process's peak
resident set (VmHWM of /proc/<pid>/status: the Python child reports its own,
rubberband's is sampled every 2 ms while it runs). The rusage max RSS is not
used because Linux carries the parent's high-water mark across fork and exec. For import_transform the time is that of the call alone
(best of 3); for rubberband it is the whole run, WAV reading and writing
included (a WAV of the same audio, 16-bit PCM).

Run: python bench/bench_transform.py   (with the built module on PYTHONPATH)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from speech_like import speech_like  # noqa: E402

FS = 16000
SECONDS = 60
REPEATS = 3

# name -> (import_transform options, rubberband arguments or None)
CASES = {
    "default": ({}, ["-t", "1"]),
    "tsf 1": ({"tsf": 1}, ["-t", "2"]),
    "psf 1.5": ({"psf": 1.5}, ["-f", "1.5"]),
    "set_f0 150": ({"set_f0": 150}, None),
}


def make_audio():
    cycle, _ = speech_like(FS)
    repeats = int(np.ceil(SECONDS * FS / len(cycle)))
    x, _ = speech_like(FS, rng=np.random.default_rng(3), repeats=repeats)
    return x[: SECONDS * FS]


def best_time(run, repeats=3):
    """Best wall time in seconds of repeats runs, after one warm-up run (plans, imports)."""
    run()
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def peak_rss_kib(pid="self"):
    """VmHWM of a process in KiB, or None once it has exited."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def child(case, path):
    """Runs one case in this process and prints its figures as JSON."""
    import sdk_python3_module as sdk

    x = np.load(path)
    options = CASES[case][0]
    rss_before_kib = peak_rss_kib()
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        y, score = sdk.import_transform(x, float(FS), {}, **options)
        best = min(best, time.perf_counter() - start)
        del y
    print(json.dumps({"seconds": best, "score": score, "rss_before_kib": rss_before_kib,
                      "rss_peak_kib": peak_rss_kib()}))


def run_measured(args):
    """Runs a command; returns (wall seconds, sampled peak RSS in MiB, stdout)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(args, stdout=out, stderr=err)
        peak = 0
        while proc.poll() is None:
            peak = max(peak, peak_rss_kib(proc.pid) or 0)
            time.sleep(0.002)
        wall = time.perf_counter() - start
        out.seek(0)
        err.seek(0)
        if proc.returncode != 0:
            raise RuntimeError(f"{args[0]} failed: {err.read().decode(errors='replace')}")
        return wall, peak / 1024, out.read().decode()


def write_wav(path, x):
    pcm = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(FS)
        w.writeframes(pcm.tobytes())


def main():
    x = make_audio()
    rubberband = shutil.which("rubberband")
    with tempfile.TemporaryDirectory() as tmp:
        npy = os.path.join(tmp, "speech.npy")
        wav = os.path.join(tmp, "speech.wav")
        np.save(npy, x)
        write_wav(wav, x)
        print(f"{SECONDS} s of speech-like audio at {FS} Hz\n")
        print(f"{'case':12s} {'import_transform':>18s} {'peak RSS':>10s} {'(+call)':>9s}   "
              f"{'rubberband':>12s} {'peak RSS':>10s}")
        for case, (_, rb_args) in CASES.items():
            _, _, out = run_measured([sys.executable, os.path.abspath(__file__), "--child", case, npy])
            figures = json.loads(out)
            xrt = SECONDS / figures["seconds"]
            rss_mib = figures["rss_peak_kib"] / 1024
            call_mib = rss_mib - figures["rss_before_kib"] / 1024
            line = f"{case:12s} {xrt:15.1f} x  {rss_mib:7.1f} MiB {call_mib:6.1f} MiB"
            if rubberband is None:
                line += "   (rubberband not installed: apt-get install rubberband-cli)"
            elif rb_args is None:
                line += "   (no rubberband equivalent)"
            else:
                wall, rb_mib, _ = run_measured([rubberband, "-q", *rb_args, wav, os.path.join(tmp, "out.wav")])
                line += f"   {SECONDS / wall:9.1f} x  {rb_mib:7.1f} MiB  (rubberband {' '.join(rb_args)})"
            print(line)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3])
    else:
        main()
