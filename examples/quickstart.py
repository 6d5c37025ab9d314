"""A short tour: overlap-add resynthesis, F0 estimation and the speech transform
on a synthetic vowel whose F0 glides from 120 to 160 Hz."""
import numpy as np

import sdk_python3_module as sdk

fs = 16000
t = np.arange(fs) / fs
f0 = 120 + 40 * t
phase = 2 * np.pi * np.cumsum(f0) / fs
x = (0.1 * sum(np.sin(k * phase) / k for k in range(1, 25))).astype(np.float32)

y = sdk.import_ola(x, fs)
print(f"import_ola: {len(x)} samples in, {len(y)} out, max |y - x| = {np.max(np.abs(y - x)):.3g}")

rows = sdk.import_estimation_f0(x, fs, f0_min=60, f0_max=400).reshape(-1, 3)
mid = rows[len(rows) // 2]
print(f"import_estimation_f0: {len(rows)} frames; at {mid[0]:.3f} s F0 {mid[1]:.1f} Hz, voicing {mid[2]:.2f}")

z, score = sdk.import_transform(x, fs, {}, psf=1.5)
# Results are read-only arrays; a processing call takes a writable copy.
f0_out = sdk.import_estimation_f0(z.copy(), fs, f0_min=60, f0_max=400).reshape(-1, 3)[len(rows) // 2, 1]
print(f"import_transform psf=1.5: {len(z)} samples, score {score:.2f}, F0 at the middle {f0_out:.1f} Hz")

s, _ = sdk.import_transform(x, fs, {}, tsf=1)
print(f"import_transform tsf=1: {len(s)} samples ({len(s) / fs:.2f} s)")
print(f"version {sdk.import_version}; db2lin(-6) = {sdk.db2lin(-6):.4f}")
