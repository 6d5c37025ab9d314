"""import_transform on tonal and sparse signals: the envelope correction and
the band equalisation lift no output more than 12 dB above the input's peak
(they used to, by up to thousands of times)."""
import numpy as np
import pytest

import sdk_python3_module as sdk

TWELVE_DB = 10 ** (12 / 20)


def clicks(fs):
    x = np.zeros(int(0.6 * fs), np.float32)
    x[:: round(0.05 * fs)] = 0.8
    return x


def tone_sequence(fs):
    t = np.arange(round(0.1 * fs)) / fs
    freqs = (700, 2300, 1100, 4700, 3100, 1700, 5000, 3900)
    return np.concatenate([0.25 * np.sin(2 * np.pi * f * t) for f in freqs]).astype(np.float32)


def sine(f):
    return lambda fs: (0.5 * np.sin(2 * np.pi * f(fs) * np.arange(fs // 2) / fs)).astype(np.float32)


@pytest.mark.parametrize("signal, fs, options", [
    (clicks, 16000, {"tsf": 1.5}),                    # band equalisation
    (clicks, 44100, {"psf": 2}),
    (tone_sequence, 16000, {"psf": 1.5, "eq": False}),  # envelope correction
    (tone_sequence, 48000, {"psf": 2}),               # both
    (sine(lambda fs: 3000), 16000, {"psf": 2, "eq": False}),
    (sine(lambda fs: 0.45 * fs), 48000, {"tsf": 3}),
], ids=["clicks tsf 1.5", "clicks psf 2", "tones psf 1.5 eq off", "tones psf 2", "3 kHz psf 2 eq off",
        "0.45 fs tsf 3"])
def test_output_peak_stays_within_12_db_of_the_input(signal, fs, options):
    x = signal(fs)
    y, _ = sdk.import_transform(x, fs, {}, **options)
    assert np.all(np.isfinite(y))
    assert np.max(np.abs(y)) <= TWELVE_DB * np.max(np.abs(x))
