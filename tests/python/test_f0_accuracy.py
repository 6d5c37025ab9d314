"""F0 accuracy on synthetic voiced signals: harmonic series with a speech-like
spectral tilt, steady and gliding F0, clean and with white noise at 20 dB SNR."""
import functools

import numpy as np
import pytest

import sdk_python3_module as sdk

PRE, VOICED, POST = 0.3, 1.2, 0.3  # seconds of silence, voicing, silence
CONTOURS = [(70, 70), (100, 100), (150, 150), (220, 220), (300, 300), (400, 400),
            (70, 140), (120, 240), (200, 400), (400, 200)]
CASES = [(fs, a, b, tilt, snr) for fs in (16000.0, 44100.0) for (a, b) in CONTOURS
         for tilt in (-6, -12) for snr in (None, 20)]


def synthesise(fs, f0_start, f0_end, tilt_db_per_octave, snr_db, seed=7):
    """Silence, a harmonic series with an exponential F0 glide, silence.
    Returns the samples and the true F0 per sample (0 outside the voiced part)."""
    rng = np.random.default_rng(seed)
    n_pre, n_voiced, n_post = int(PRE * fs), int(VOICED * fs), int(POST * fs)
    f0 = np.geomspace(f0_start, f0_end, n_voiced)
    phase = 2 * np.pi * np.cumsum(f0) / fs
    top = min(0.45 * fs, 8000.0)
    voiced = np.zeros(n_voiced)
    for h in range(1, int(top / min(f0_start, f0_end)) + 1):
        amplitude = 10 ** (tilt_db_per_octave * np.log2(h) / 20)
        voiced += amplitude * np.sin(h * phase + rng.uniform(0, 2 * np.pi)) * (h * f0 < top)
    ramp = int(0.01 * fs)
    fade = 0.5 - 0.5 * np.cos(np.pi * np.arange(ramp) / ramp)
    voiced[:ramp] *= fade
    voiced[-ramp:] *= fade[::-1]
    voiced *= 0.3 / np.sqrt(np.mean(voiced**2))
    x = np.concatenate([np.zeros(n_pre), voiced, np.zeros(n_post)])
    if snr_db is not None:
        x += rng.standard_normal(len(x)) * 0.3 * 10 ** (-snr_db / 20)
    truth = np.concatenate([np.zeros(n_pre), f0, np.zeros(n_post)])
    return x.astype(np.float32), truth


@functools.lru_cache(maxsize=None)
def analyse(fs, f0_start, f0_end, tilt, snr):
    """Relative F0 errors and voicing of the frames well inside the voiced part,
    and the rows of the frames wholly in the leading or trailing silence."""
    x, truth = synthesise(fs, f0_start, f0_end, tilt, snr)
    rows = sdk.import_estimation_f0(x, fs).reshape(-1, 3)
    centre = np.round(rows[:, 0] * fs).astype(int)  # centre sample of each frame
    half = int(fs * 0.04) // 2
    start, end = int(PRE * fs), int((PRE + VOICED) * fs)
    margin = int(0.02 * fs)  # clear of the onset and offset ramps
    inner = (centre - half >= start + margin) & (centre + half < end - margin)
    outside = (centre + half < start) | (centre - half > end)
    errors = np.abs(rows[inner, 1] - truth[centre[inner]]) / truth[centre[inner]]
    return errors, rows[inner, 2], rows[outside]


@pytest.mark.parametrize("fs, f0_start, f0_end, tilt, snr", CASES)
def test_f0_within_two_percent_inside_voiced_parts(fs, f0_start, f0_end, tilt, snr):
    errors, voicing, _ = analyse(fs, f0_start, f0_end, tilt, snr)
    assert len(errors) > 150
    assert errors.max() < 0.02, f"worst frame off by {errors.max():.2%}"
    assert np.all((voicing > 0) & (voicing <= 1))


def test_gross_error_rate_over_the_set():
    errors = np.concatenate([analyse(*case)[0] for case in CASES])
    gross = np.mean(errors > 0.2)
    print(f"\ngross error rate {gross:.4%} over {len(errors)} voiced frames, "
          f"mean error {errors.mean():.4%}, worst {errors.max():.3%}")
    assert gross == 0.0


@pytest.mark.parametrize("fs", [16000.0, 44100.0])
def test_silence_around_clean_voicing_is_unvoiced(fs):
    for f0_start, f0_end in CONTOURS:
        _, _, silent = analyse(fs, f0_start, f0_end, -6, None)
        assert len(silent) > 40
        assert np.all(silent[:, 1:] == 0.0)


# Voicing is the share of the peak amplitude below 4 kHz whose shape matches the
# window's main lobe over +-2 FFT bins. At 16 kHz those 5 bins span only 0.625
# bins of the 640-point window, where the smooth peaks of windowed noise also
# fit the lobe, so white noise still scores about 0.8 (median); at 44.1 kHz the
# span is 0.86 window bins and noise scores under 0.5. The bounds below are
# those measured values with a margin, set against voiced frames.
@pytest.mark.parametrize("fs, noise_median_below", [(16000.0, 0.85), (44100.0, 0.5)])
def test_voicing_is_lower_in_white_noise_than_in_voiced_frames(rng, fs, noise_median_below):
    x = (0.1 * rng.standard_normal(int(3 * fs))).astype(np.float32)
    noise = sdk.import_estimation_f0(x, fs).reshape(-1, 3)[:, 2]
    assert np.median(noise) < noise_median_below
    voiced = np.concatenate([analyse(fs, a, b, tilt, None)[1] for (a, b) in CONTOURS[1:] for tilt in (-6, -12)])
    assert np.median(voiced) > 0.99
    assert np.percentile(voiced, 5) > np.percentile(noise, 95)
