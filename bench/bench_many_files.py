"""Many files: Python threads against processes.

Writes FILES WAV files of SECONDS s each (speech-like audio of
tests/python/speech_like.py, one seed per file, 16 kHz, mono, int16) to a
temporary folder, then times one per-file function over all of them:

    read the WAV -> float32 in [-1, 1) -> import_transform (psf 1.5) and
    import_estimation_f0 (defaults) -> write the transform's output as WAV

with a concurrent.futures.ThreadPoolExecutor and a ProcessPoolExecutor of 1
and 4 workers (a new pool each run, its start-up included), best and median
of ROUNDS runs, the modes taking turns so that a busy spell of the machine
does not fall on one mode only. The module's calls hold the GIL, so threads
run the calls one at a time; processes run them side by side. The outputs
of every mode are checked to be the same bytes.

Run: python bench/bench_many_files.py [WORKERS ...]   (default: 1 4; the built
     module on PYTHONPATH)
"""
import concurrent.futures as cf
import hashlib
import os
import statistics
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
from quickstart import read_wav, write_wav  # noqa: E402  (the quick start's WAV reading and writing)
from speech_like import speech_like  # noqa: E402

import sdk_python3_module as sdk  # noqa: E402

FS = 16000
FILES = 8
SECONDS = 20
ROUNDS = 5


def process_file(paths):
    """The per-file work; returns the input's F0 frame count."""
    source, target = paths
    x, fs = read_wav(source)
    y, _ = sdk.import_transform(x, float(fs), {}, psf=1.5)
    f0 = sdk.import_estimation_f0(x, float(fs))
    write_wav(target, y, fs)
    return len(f0) // 3


def make_files(folder):
    sources = []
    cycle, _ = speech_like(FS)
    for i in range(FILES):
        x, _ = speech_like(FS, rng=np.random.default_rng(100 + i), repeats=int(np.ceil(SECONDS * FS / len(cycle))))
        path = os.path.join(folder, f"in{i}.wav")
        write_wav(path, 0.9 * x[: SECONDS * FS], FS)
        sources.append(path)
    return sources


def run(kind, workers, sources, out_dir):
    jobs = [(s, os.path.join(out_dir, os.path.basename(s).replace("in", "out"))) for s in sources]
    pool = cf.ThreadPoolExecutor if kind == "threads" else cf.ProcessPoolExecutor
    start = time.perf_counter()
    with pool(max_workers=workers) as executor:
        list(executor.map(process_file, jobs))
    wall = time.perf_counter() - start
    digest = hashlib.sha256()
    for _, target in jobs:
        with open(target, "rb") as f:
            digest.update(f.read())
    return wall, digest.hexdigest()


def main(worker_counts):
    modes = [(kind, n) for kind in ("threads", "processes") for n in worker_counts]
    times = {m: [] for m in modes}
    digests = set()
    with tempfile.TemporaryDirectory() as folder:
        sources = make_files(folder)
        process_file((sources[0], os.path.join(folder, "warm.wav")))  # plans and imports
        for _ in range(ROUNDS):
            for mode in modes:
                out_dir = os.path.join(folder, f"{mode[0]}{mode[1]}")
                os.makedirs(out_dir, exist_ok=True)
                wall, digest = run(*mode, sources, out_dir)
                times[mode].append(wall)
                digests.add(digest)
    audio = FILES * SECONDS
    print(f"{FILES} files of {SECONDS} s at {FS} Hz ({audio} s of audio); per file: read WAV, import_transform psf 1.5, "
          f"import_estimation_f0, write WAV; best and median of {ROUNDS} runs; {os.cpu_count()} cores, "
          f"load average {os.getloadavg()[0]:.1f} at the end")
    print(f"{'mode':10s} {'workers':>7s} {'best s':>8s} {'median s':>9s} {'x realtime':>11s} {'speed-up':>9s}")
    for kind, n in modes:
        best = min(times[kind, n])
        base = min(times[kind, worker_counts[0]])
        print(f"{kind:10s} {n:7d} {best:8.2f} {statistics.median(times[kind, n]):9.2f} {audio / best:11.0f} "
              f"{base / best:8.2f}x")
    print("outputs of every mode and run identical: " + ("yes" if len(digests) == 1 else f"NO ({len(digests)} sets)"))


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or [1, 4])
