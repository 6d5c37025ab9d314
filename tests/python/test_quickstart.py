"""The quick-start script on generated WAV files: it reads PCM of every
width, mixes stereo down, and writes the F0 track and the three transformed
voices with the expected length and pitch."""
import os
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

import numpy as np
import pytest

import sdk_python3_module as sdk

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "examples"))
import quickstart  # noqa: E402


def voice(fs, seconds, f0):
    """A steady vowel-like voice at f0, peak 0.5."""
    t = np.arange(int(seconds * fs)) / fs
    x = sum(np.sin(2 * np.pi * k * f0 * t) / k for k in range(1, int(0.45 * fs / f0)))
    return 0.5 * x / np.abs(x).max()


def write_pcm(path, channels, fs, width):
    """Writes frames (n, channels) of floats in [-1, 1) as PCM of width bytes."""
    scale = 2 ** (8 * width - 1)
    ints = np.round(channels * scale).astype(np.int64).clip(-scale, scale - 1)
    if width == 1:
        raw = (ints + 128).astype(np.uint8).tobytes()
    elif width == 3:
        b = ints.astype("<i4").reshape(-1, 1).view(np.uint8)[:, :3]
        raw = np.ascontiguousarray(b).tobytes()
    else:
        raw = ints.astype(f"<i{width}").tobytes()
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels.shape[1])
        w.setsampwidth(width)
        w.setframerate(fs)
        w.writeframes(raw)


def median_f0(x, fs):
    rows = sdk.import_estimation_f0(np.ascontiguousarray(x, np.float32), fs, f0_min=60, f0_max=400).reshape(-1, 3)
    voiced = (rows[:, 1] > 0) & (rows[:, 2] >= 0.85)
    return float(np.median(rows[voiced, 1]))


@pytest.mark.parametrize("width", [1, 2, 3, 4])
@pytest.mark.parametrize("channels", [1, 2])
def test_read_wav_gives_float32_mono_of_every_pcm_width(tmp_path, width, channels):
    left = voice(8000, 0.1, 200.0)
    frames = np.stack([left, -0.5 * left][:channels], axis=1)
    path = tmp_path / "in.wav"
    write_pcm(path, frames, 8000, width)
    x, fs = quickstart.read_wav(path)
    assert fs == 8000 and x.dtype == np.float32 and x.shape == left.shape
    expected = frames.mean(axis=1)
    # The PCM step, or float32 rounding for 32-bit files.
    assert np.max(np.abs(x - expected)) <= 2.0 ** (1 - 8 * width) + 2.0**-24


def test_the_quick_start_on_a_stereo_16_bit_file(tmp_path):
    fs = 22050
    left = voice(fs, 1.5, 120.0)
    path = tmp_path / "speaker.wav"
    write_pcm(path, np.stack([left, 0.5 * left], axis=1), fs, 2)
    run = subprocess.run([sys.executable, str(ROOT / "examples" / "quickstart.py"), str(path)],
                         capture_output=True, text=True, env=os.environ)
    assert run.returncode == 0, run.stderr
    assert "F0: median 120." in run.stdout

    rows = np.loadtxt(tmp_path / "speaker_f0.csv", delimiter=",")
    assert rows.shape[1] == 3 and np.allclose(np.median(rows[rows[:, 2] >= 0.85, 1]), 120.0, rtol=0.01)

    n = len(left)
    outputs = {name: quickstart.read_wav(tmp_path / f"speaker_{name}.wav") for name in ("up3", "slow", "150hz")}
    assert all(fs_out == fs for _, fs_out in outputs.values())
    assert len(outputs["up3"][0]) == n and len(outputs["150hz"][0]) == n
    assert len(outputs["slow"][0]) == int(n * 1.25)
    assert median_f0(outputs["up3"][0], fs) == pytest.approx(120.0 * 2 ** (3 / 12), rel=0.02)
    assert median_f0(outputs["slow"][0], fs) == pytest.approx(120.0, rel=0.02)
    assert median_f0(outputs["150hz"][0], fs) == pytest.approx(150.0, rel=0.02)


def test_the_quick_start_without_a_file_makes_its_own_voice(tmp_path, monkeypatch):
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    folder = quickstart.main([])
    assert folder.parent == tmp_path
    names = sorted(p.name for p in folder.iterdir())
    assert names == ["voice.wav", "voice_150hz.wav", "voice_f0.csv", "voice_slow.wav", "voice_up3.wav"]
