"""Quick start: F0, pitch shift, time stretch and a target F0 for a WAV file.

    python examples/quickstart.py [recording.wav]

Reads the WAV file (8, 16, 24 or 32-bit PCM, mono or stereo), mixes it down
to float32 mono, estimates its F0 and writes, beside it:
  <name>_f0.csv      time, F0 and voicing of each 5 ms frame
  <name>_up3.wav     three semitones higher, formants kept
  <name>_slow.wav    1.25 times as long, pitch kept
  <name>_150hz.wav   every voiced frame moved to an F0 of 150 Hz
Without a file it makes its own input: two seconds of a synthetic voice,
written to a new temporary folder.
"""
import sys
import tempfile
import wave
from pathlib import Path

import numpy as np

import sdk_python3_module as sdk


def read_wav(path):
    """Samples of a PCM WAV file as float32 mono in [-1, 1), and the sample rate."""
    with wave.open(str(path), "rb") as w:
        fs, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width == 1:  # 8-bit WAV is unsigned
        x = (np.frombuffer(raw, np.uint8).astype(np.float32) - 128) / 128
    elif width == 3:  # 24-bit: widen each sample to 32 bits
        b = np.frombuffer(raw, np.uint8).reshape(-1, 3).astype(np.int32)
        x = ((b[:, 0] << 8 | b[:, 1] << 16 | b[:, 2] << 24) >> 8).astype(np.float32) / 2**23
    else:
        x = np.frombuffer(raw, f"<i{width}").astype(np.float32) / 2 ** (8 * width - 1)
    # The library reads any array row by row, as one signal: mix the channels
    # down to mono first (stereo frames are stored left, right, left, ...).
    return x.reshape(-1, channels).mean(axis=1, dtype=np.float32), fs


def write_wav(path, x, fs):
    """Writes float samples as a 16-bit mono WAV file, clipping at full scale."""
    pcm = np.round(np.clip(x, -1.0, 32767 / 32768) * 32768).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(int(fs))
        w.writeframes(pcm.tobytes())


def synthetic_voice(fs=16000, seconds=2.0):
    """A vowel-like voice gliding from 110 to 160 Hz and back, with a pause."""
    t = np.arange(int(seconds * fs)) / fs
    f0 = 135 - 25 * np.cos(2 * np.pi * t / seconds)
    phase = 2 * np.pi * np.cumsum(f0) / fs
    formants = ((700, 110), (1200, 120), (2600, 160))
    x = np.zeros_like(t)
    for k in range(1, int(0.45 * fs / f0.max())):
        gain = np.ones_like(t)
        for centre, bandwidth in formants:  # resonances at each harmonic
            f = k * f0
            gain *= centre**2 / np.sqrt((centre**2 - f**2) ** 2 + (bandwidth * f) ** 2)
        x += gain / k * np.sin(k * phase)
    x *= (np.abs(t - seconds / 2) > 0.15)  # a pause in the middle
    return (0.5 * x / np.abs(x).max()).astype(np.float32), fs


def main(args):
    if args:
        source = Path(args[0])
        x, fs = read_wav(source)
    else:
        source = Path(tempfile.mkdtemp(prefix="sdk_quickstart_")) / "voice.wav"
        x, fs = synthetic_voice()
        write_wav(source, x, fs)
    print(f"{source}: {len(x) / fs:.2f} s at {fs} Hz")

    def beside(suffix):
        return source.with_name(source.stem + suffix)

    # F0 within an adult voice's range; a frame counts as voiced when it has
    # an F0 and a voicing of 0.85 or more.
    rows = sdk.import_estimation_f0(x, fs, f0_min=60, f0_max=400).reshape(-1, 3)
    time, f0, voicing = rows.T
    voiced = (f0 > 0) & (voicing >= 0.85)
    np.savetxt(beside("_f0.csv"), rows, fmt="%.4f", delimiter=",", header="time,f0,voicing")
    if voiced.any():
        print(f"F0: median {np.median(f0[voiced]):.1f} Hz over {voiced.mean():.0%} of the frames")

    semitones = 3
    y, _ = sdk.import_transform(x, fs, {}, psf=2 ** (semitones / 12))
    write_wav(beside("_up3.wav"), y, fs)

    # tsf = 0.25 makes the output 1 + 0.25 times as long.
    y, _ = sdk.import_transform(x, fs, {}, tsf=0.25)
    write_wav(beside("_slow.wav"), y, fs)

    y, _ = sdk.import_transform(x, fs, {}, set_f0=150, f0_min=60, f0_max=400)
    write_wav(beside("_150hz.wav"), y, fs)
    print(f"wrote {source.stem}_f0.csv, _up3.wav, _slow.wav and _150hz.wav in {source.parent}")
    return source.parent


if __name__ == "__main__":
    main(sys.argv[1:])
