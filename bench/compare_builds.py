"""Bit-for-bit comparison of two builds of the module.

Runs a fixed, deterministic corpus through import_estimation_f0,
import_transform and import_ola with each build, each build in its own
subprocess (the two modules never share a process), and compares every output
array and score byte for byte (so NaNs compare by their bits). Prints one line
per case and a summary; the exit status is 1 when anything differs.

Run: python bench/compare_builds.py REFERENCE_DIR CANDIDATE_DIR
     (each directory holds a built sdk_python3_module*.so, e.g. build/python)
"""
import glob
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from speech_like import speech_like  # noqa: E402


def tone(fs, seconds, freqs, level=0.3):
    t = np.arange(int(seconds * fs)) / fs
    return (level * sum(np.sin(2 * np.pi * f * t) for f in freqs) / len(freqs)).astype(np.float32)


def make_signals():
    """Input name -> (samples as float32, sample rate)."""
    rng = np.random.default_rng(20)
    signals = {}
    for fs in (8000, 16000, 44100):
        x, _ = speech_like(fs, rng=np.random.default_rng(fs), repeats=2,
                           glides=((95.0, 180.0), (260.0, 210.0)))
        signals[f"speech {fs}"] = (x, fs)
    signals["speech 16000 loud"] = (np.clip(8.0 * signals["speech 16000"][0], -1.0, 1.0), 16000)
    signals["noise 16000"] = ((0.1 * rng.standard_normal(16000)).astype(np.float32), 16000)
    signals["noise 44100"] = ((0.3 * rng.standard_normal(22050)).astype(np.float32), 44100)
    signals["tone 16000"] = (tone(16000, 1.0, (220.0,)), 16000)
    signals["tones 8000"] = (tone(8000, 1.0, (110.0, 330.0, 550.0, 1210.0)), 8000)
    signals["chirp 44100"] = ((0.2 * np.sin(2 * np.pi * np.cumsum(np.linspace(60.0, 900.0, 44100)) / 44100))
                              .astype(np.float32), 44100)
    t = np.arange(16000) / 16000
    # No fundamental, and a second harmonic above the rest: octave corrections.
    signals["missing f0 16000"] = ((0.05 * sum(np.sin(2 * np.pi * 200 * k * t) / k for k in range(2, 13)))
                                   .astype(np.float32), 16000)
    signals["strong 2nd 16000"] = ((0.05 * sum(np.sin(2 * np.pi * 150 * k * t) * (1.0 if k == 2 else 0.3 / k)
                                               for k in range(1, 20))).astype(np.float32), 16000)
    signals["silence 16000"] = (np.zeros(8000, np.float32), 16000)
    signals["tiny 16000"] = ((1e-30 * rng.standard_normal(8000)).astype(np.float32), 16000)
    return signals


def f32(*values):
    return np.array(values, np.float32)


# Estimation cases: (input, options).
F0_OPTIONS = {
    "defaults": {},
    "timestep 37 winlen 301": {"timestep": 37, "winlen": 301},
    "winlen 1200 timestep 160": {"winlen": 1200, "timestep": 160},
    "range 60-400": {"f0_min": 60.0, "f0_max": 400.0},
    "range 150-250": {"f0_min": 150.0, "f0_max": 250.0},
    "range 40-1000 not t0": {"f0_min": 40.0, "f0_max": 1000.0, "first_frame_at_t0": False},
    "range 12-3520": {"f0_min": 12.0},
    "range 300-3000": {"f0_min": 300.0, "f0_max": 3000.0},
    "winlen 400 timestep 400": {"winlen": 400, "timestep": 400},
    "winlen 320 timestep 640": {"winlen": 320, "timestep": 640},
}
F0_INPUTS = ["speech 8000", "speech 16000", "speech 44100", "speech 16000 loud", "noise 16000", "noise 44100",
             "tone 16000", "tones 8000", "chirp 44100", "missing f0 16000", "strong 2nd 16000", "silence 16000",
             "tiny 16000"]

# Transform cases: name -> (curves, options).
TRANSFORM_OPTIONS = {
    "defaults": ({}, {}),
    "psf 0.7": ({}, {"psf": 0.7}),
    "psf 1.5": ({}, {"psf": 1.5}),
    "set_f0 150": ({}, {"set_f0": 150.0}),
    "tsf 1": ({}, {"tsf": 1.0}),
    "tsf -0.5": ({}, {"tsf": -0.5}),
    "eq off": ({}, {"eq": False}),
    "esf 1.2": ({}, {"esf": 1.2}),
    "psf 1.5 phase_rand_std 0.5": ({}, {"psf": 1.5, "phase_rand_std": 0.5}),
    "es_order_cst_f0": ({}, {"es_order_cst_f0": True}),
    "psf 1.3 es_it_max 2": ({}, {"psf": 1.3, "es_it_max": 2}),
    "psfs curve": ({"psfs_ts": f32(0.0, 0.8, 1.6, 3.0), "psfs_vs": f32(0.8, 1.4, 1.0, 1.6)}, {}),
    "tsfs curve": ({"tsfs_ts": f32(0.0, 1.0, 2.0), "tsfs_vs": f32(0.5, -0.3, 1.0)}, {}),
    "tsfs curve constant": ({"tsfs_ts": f32(0.0, 1.0, 2.0), "tsfs_vs": f32(0.4, 0.4, 0.4)}, {}),
    "tsf -0.5 ts_skip_start off": ({}, {"tsf": -0.5, "ts_skip_start": False}),
    "ts_ffb 0.5 ts_bdt 0.1": ({}, {"ts_ffb": 0.5, "ts_bdt": 0.1}),
    "tsfs 1 beside tsf -1 ts_bdt 0.2": ({"tsfs_ts": f32(0.0), "tsfs_vs": f32(1.0)},
                                        {"tsf": -1.0, "ts_ffb": 1.0, "ts_bdt": 0.2}),
    "tsfs 0.7 beside tsf -0.7 ts_bdt 0.2": ({"tsfs_ts": f32(0.0), "tsfs_vs": f32(0.7)},
                                            {"tsf": -0.7, "ts_ffb": 1.0, "ts_bdt": 0.2}),
}
TRANSFORM_ALL_ON = ["speech 16000"]
TRANSFORM_SOME_ON = {  # input -> the option sets it runs with
    "speech 8000": ["defaults", "psf 1.5", "set_f0 150", "tsf 1"],
    "speech 44100": ["defaults", "psf 1.5", "set_f0 150", "tsf -0.5", "es_order_cst_f0"],
    "noise 16000": ["defaults", "psf 1.5"],
    "missing f0 16000": ["defaults", "psf 1.5"],
    "strong 2nd 16000": ["psf 0.7", "set_f0 150"],
    "tones 8000": ["defaults", "psf 0.7"],
    "chirp 44100": ["psf 1.5"],
    "silence 16000": ["defaults", "psf 1.5"],
    "tiny 16000": ["psf 1.5"],
}

OLA_OPTIONS = {"defaults": {}, "winlen 400 timestep 100": {"winlen": 400, "timestep": 100}}
OLA_INPUTS = ["speech 16000", "noise 44100", "silence 16000"]


def cases():
    """Case name -> (function name, input name, curves, options), in a fixed order."""
    table = {}
    for name in F0_INPUTS:
        for opt, options in F0_OPTIONS.items():
            table[f"f0 | {name} | {opt}"] = ("import_estimation_f0", name, None, options)
    runs = [(name, opt) for name in TRANSFORM_ALL_ON for opt in TRANSFORM_OPTIONS]
    runs += [(name, opt) for name, opts in TRANSFORM_SOME_ON.items() for opt in opts]
    for name, opt in runs:
        curves, options = TRANSFORM_OPTIONS[opt]
        table[f"transform | {name} | {opt}"] = ("import_transform", name, curves, options)
    for name in OLA_INPUTS:
        for opt, options in OLA_OPTIONS.items():
            table[f"ola | {name} | {opt}"] = ("import_ola", name, None, options)
    return table


def as_bytes(value):
    """Byte image of an output: arrays by dtype, shape and data; a score as a float64."""
    if isinstance(value, np.ndarray):
        return f"{value.dtype.str}{value.shape}".encode() + np.ascontiguousarray(value).tobytes()
    return np.float64(value).tobytes()


def child(module_dir, inputs_path, out_path):
    """Runs every case with the module of module_dir; saves the byte images."""
    sys.path.insert(0, module_dir)
    import sdk_python3_module as sdk

    if os.path.dirname(os.path.abspath(sdk.__file__)) != os.path.abspath(module_dir):
        raise SystemExit(f"imported {sdk.__file__}, not the module of {module_dir}")
    data = np.load(inputs_path)
    results = {}
    start = time.perf_counter()
    for case, (function, name, curves, options) in cases().items():
        x = data[name]
        fs = float(data[name + " fs"])
        try:
            if function == "import_transform":
                y, score = sdk.import_transform(x, fs, curves, **options)
                parts = [as_bytes(y), as_bytes(score)]
            else:
                parts = [as_bytes(getattr(sdk, function)(x, fs, **options))]
        except Exception as error:  # an error must be the same error in both builds
            parts = [f"{type(error).__name__}: {error}".encode()]
        results[case] = np.frombuffer(b"\0".join(parts), np.uint8)
    np.savez(out_path, **results)
    print(f"{time.perf_counter() - start:.1f}")


def run_build(module_dir, inputs_path, out_path):
    proc = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", module_dir, inputs_path, out_path],
                          capture_output=True, text=True, env={**os.environ, "PYTHONPATH": ""})
    if proc.returncode != 0:
        raise SystemExit(f"the build of {module_dir} failed:\n{proc.stderr}")
    return float(proc.stdout.strip().splitlines()[-1])


def main(reference, candidate):
    for d in (reference, candidate):
        if not glob.glob(os.path.join(d, "sdk_python3_module*.so")):
            raise SystemExit(f"no sdk_python3_module*.so in {d}")
    signals = make_signals()
    with tempfile.TemporaryDirectory() as tmp:
        inputs = os.path.join(tmp, "inputs.npz")
        arrays = {name: x for name, (x, _) in signals.items()}
        arrays.update({name + " fs": np.float64(fs) for name, (_, fs) in signals.items()})
        np.savez(inputs, **arrays)
        outputs = []
        for label, d in (("reference", reference), ("candidate", candidate)):
            out = os.path.join(tmp, f"{label}.npz")
            seconds = run_build(d, inputs, out)
            print(f"{label}: {d} ({seconds:.1f} s)")
            outputs.append(np.load(out))
        ref, cand = outputs
        differing = 0
        for case in cases():
            a, b = ref[case].tobytes(), cand[case].tobytes()
            same = a == b
            differing += not same
            print(f"{'identical' if same else 'DIFFERENT'}  {case}  ({len(a)} bytes)")
        total = len(cases())
        print(f"summary: {total - differing} of {total} cases identical, {differing} different")
    return 1 if differing else 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 3:
        sys.exit(main(sys.argv[1], sys.argv[2]))
    else:
        raise SystemExit(__doc__)
