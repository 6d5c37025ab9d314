"""Overlap-add analysis/resynthesis of a short synthetic vowel."""
import numpy as np

import sdk_python3_module as sdk

fs = 16000
t = np.arange(fs) / fs
x = sum(np.sin(2 * np.pi * 140 * k * t) / k for k in range(1, 20)).astype(np.float32) * 0.1

y = sdk.import_ola(x, fs)
print(f"import_ola: {len(x)} samples in, {len(y)} out, max |y - x| = {np.max(np.abs(y - x)):.3g}")
