"""import_transform on tonal and sparse signals: the envelope correction and
the band equalisation lift no output more than 12 dB above the input's peak
(they used to, by up to thousands of times), whatever the framing, and
pitched-up clicks keep their RMS within 12 dB of the input's."""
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


def square(f0, amplitude, seconds=0.3):
    def make(fs):
        t = np.arange(int(seconds * fs)) / fs
        return np.where((f0 * t) % 1.0 < 0.5, amplitude, -amplitude).astype(np.float32)
    return make


def sawtooth(f0, amplitude, seconds=0.3):
    return lambda fs: (amplitude * (2 * ((f0 * np.arange(int(seconds * fs)) / fs) % 1.0) - 1)).astype(np.float32)


def dense_tones(fs):
    t = np.arange(round(0.02 * fs)) / fs
    freqs = (400, 2500, 900, 5100, 1500, 3300, 700, 6100, 1200, 4200) * 2
    return np.concatenate([0.5 * np.sin(2 * np.pi * min(f, 0.45 * fs) * t) for f in freqs]).astype(np.float32)


def voice_into_silence(fs):
    """A steady 140 Hz voice at full level that stops dead into digital silence."""
    t = np.arange(int(0.2 * fs)) / fs
    voice = sum(np.sin(2 * np.pi * 140 * k * t + 0.3 * k * k) / k for k in range(1, int(0.45 * fs / 140) + 1))
    return np.concatenate([0.5 * voice / np.max(np.abs(voice)), np.zeros(int(0.1 * fs))]).astype(np.float32)


def sweep(fs, seconds=0.5):
    t = np.arange(int(seconds * fs)) / fs
    return (0.5 * np.sin(2 * np.pi * (50 * t + (0.45 * fs - 50) * t * t / (2 * seconds)))).astype(np.float32)


@pytest.mark.parametrize("signal, fs, options", [
    # the default framing
    (clicks, 16000, {"tsf": 1.5}),                    # band equalisation
    (clicks, 44100, {"psf": 2}),
    (tone_sequence, 16000, {"psf": 1.5, "eq": False}),  # envelope correction
    (tone_sequence, 48000, {"psf": 2}),               # both
    (sine(lambda fs: 3000), 16000, {"psf": 2, "eq": False}),
    (sine(lambda fs: 0.45 * fs), 48000, {"tsf": 3}),
    # inner segments of one to two hops, and a long one over a short hop
    (square(82.41, 1.0), 48000, {"tsf": 1.5, "timestep": 240, "winlen_inner": 240}),
    (sawtooth(110, 0.5), 16000, {"tsf": 1.5, "timestep": 80, "winlen_inner": 80}),
    (dense_tones, 44100, {"psf": 1.5, "timestep": 441, "winlen_inner": 485}),
    (voice_into_silence, 11025, {"tsf": 99, "timestep": 160, "winlen_inner": 160}),
    (sweep, 16000, {"tsf": 1.5, "psf": 1.5, "timestep": 80, "winlen_inner": 80, "eq": False}),
    (lambda fs: sweep(fs, 0.8), 44100, {"esf": 1.3, "timestep": 220, "winlen_inner": 220, "eq": False}),
    (sawtooth(110, 0.5), 44100, {"psf": 1.5, "timestep": 55}),
], ids=["clicks tsf 1.5", "clicks psf 2", "tones psf 1.5 eq off", "tones psf 2", "3 kHz psf 2 eq off",
        "0.45 fs tsf 3",
        "square 48 kHz inner = hop", "sawtooth 16 kHz inner = hop", "tones 44.1 kHz inner 1.1 hops",
        "voice into silence 11025 Hz tsf 99", "sweep eq off inner = hop", "sweep 44.1 kHz eq off esf 1.3 inner = hop",
        "sawtooth 20 ms inner over 55 samples hop"])
def test_output_peak_stays_within_12_db_of_the_input(signal, fs, options):
    x = signal(fs)
    y, _ = sdk.import_transform(x, fs, {}, **options)
    assert np.all(np.isfinite(y))
    assert np.max(np.abs(y)) <= TWELVE_DB * np.max(np.abs(x))


def clicks_at(rate, seconds=0.6):
    def make(fs):
        x = np.zeros(int(seconds * fs), np.float32)
        x[:: round(fs / rate)] = 0.8
        return x
    return make


def lone_click(fs):
    x = np.zeros(int(0.6 * fs), np.float32)
    x[int(0.3 * fs)] = 0.8
    return x


def rms(x):
    return np.sqrt(np.mean(np.square(x, dtype=np.float64)))


@pytest.mark.parametrize("signal, fs, options, curves", [
    (clicks_at(7), 44100, {"psf": 1.5}, {}),
    (lone_click, 48000, {"tsf": 1.5, "psf": 1.5}, {}),
    (clicks_at(20), 44100, {"tsf": 1.5, "psf": 1.5}, {}),
    (clicks_at(2), 48000, {"psf": 2}, {}),
    (lone_click, 44100, {}, {"psfs_ts": np.array([0.0, 0.6], np.float32), "psfs_vs": np.array([0.6, 2.0], np.float32)}),
    (clicks_at(7), 44100, {"psf": 1.4, "phase_rand_std": 1}, {}),
], ids=["7 Hz psf 1.5", "lone click tsf 1.5 psf 1.5", "20 Hz tsf 1.5 psf 1.5", "2 Hz psf 2", "lone click psfs 0.6 to 2",
        "7 Hz psf 1.4 phase_rand_std 1"])
def test_pitched_up_clicks_keep_their_rms_within_12_db(signal, fs, options, curves):
    x = signal(fs)
    y, _ = sdk.import_transform(x, fs, curves, **options)
    assert rms(y) <= TWELVE_DB * rms(x)
