"""import_transform on speech-like signals, measured with the library's own
F0 estimator: lengths, alignment, F0 under time stretch, pitch scaling and
target F0, and the effect of the envelope, equaliser and phase options."""
import numpy as np
import pytest

import sdk_python3_module as sdk
from speech_like import speech_like

FS = 16000
EDGE = 0.06  # seconds left out at both ends of each voiced segment


@pytest.fixture(scope="module")
def speech():
    x, voiced = speech_like(FS)
    return x, voiced


def transform(x, curves=None, **options):
    y, score = sdk.import_transform(x, float(FS), {} if curves is None else curves, **options)
    return np.array(y), score


def f0_track(y):
    frames = sdk.import_estimation_f0(np.array(y, np.float32), float(FS)).reshape(-1, 3)
    return frames[:, 0], frames[:, 1]


def f0_ratios(x, voiced, y, out_to_in, expected_scale=lambda t_in: 1.0):
    """Per voiced segment: the median of output F0 / (input F0 x expected
    scale) over the voiced output frames whose input time lies inside the
    segment, and the share of those frames found voiced."""
    t_in, f_in = f0_track(x)
    t_out, f_out = f0_track(y)
    mapped = out_to_in(t_out)
    results = []
    for start, end, _, _ in voiced:
        inside = (mapped >= start + EDGE) & (mapped <= end - EDGE)
        reference = np.interp(mapped[inside], t_in, f_in)
        usable = (f_out[inside] > 0) & (reference > 0)
        ratio = f_out[inside][usable] / (reference[usable] * expected_scale(mapped[inside][usable]))
        results.append((float(np.median(ratio)), usable.mean()))
    return results


def assert_f0_within(results, tolerance):
    for median, voiced_share in results:
        assert voiced_share > 0.8
        assert abs(median - 1.0) <= tolerance, results


def snr_db(y, x):
    x = x.astype(np.float64)
    return 10 * np.log10(np.sum(x**2) / np.sum((y.astype(np.float64) - x) ** 2))


def band_levels_db(y, edges=(100, 200, 400, 800, 1600, 3200, 6400)):
    power = np.abs(np.fft.rfft(y.astype(np.float64))) ** 2
    f = np.fft.rfftfreq(len(y), 1 / FS)
    return np.array([10 * np.log10(power[(f >= lo) & (f < hi)].sum()) for lo, hi in zip(edges[:-1], edges[1:])])


def test_default_options_keep_length_alignment_and_waveform(speech):
    x, voiced = speech
    y, score = transform(x)
    assert len(y) == len(x)
    spectrum = np.fft.rfft(y.astype(np.float64), 2 * len(x)) * np.conj(np.fft.rfft(x.astype(np.float64), 2 * len(x)))
    correlation = np.fft.irfft(spectrum)
    lags = np.r_[np.arange(0, 200), np.arange(-200, 0)]
    assert lags[np.argmax(np.r_[correlation[:200], correlation[-200:]])] == 0
    snr = snr_db(y, x)
    print(f"default options: SNR {snr:.1f} dB, score {score}")
    assert snr > 30
    assert 0.9 <= score <= 1.0
    assert_f0_within(f0_ratios(x, voiced, y, lambda t: t), 0.02)


@pytest.mark.parametrize("tsf, rate, length", [(1.0, 0.5, 2 * 25600), (-0.5, 1.5, 17066)])
def test_constant_stretch_sets_length_and_keeps_f0(speech, tsf, rate, length):
    x, voiced = speech
    assert len(x) == 25600
    y, score = transform(x, tsf=tsf)
    assert len(y) == length  # (int)(n / rate)
    assert score > 0.9
    assert_f0_within(f0_ratios(x, voiced, y, lambda t: t * rate), 0.02)


def test_stretch_curve_sets_length_and_keeps_f0():
    # Half speed at first, 1.5 times faster from the second vowel on. The
    # queue decides where each stretch lands, so the F0 check uses steady
    # vowels (130 Hz and 200 Hz) whose output frames are told apart by F0.
    x, voiced = speech_like(FS, glides=((130.0, 130.0), (200.0, 200.0)))
    curves = {"tsfs_ts": np.array([0.0, 0.76, 0.89], np.float32), "tsfs_vs": np.array([1.0, 1.0, -0.5], np.float32)}
    y, score = transform(x, curves)
    # Each segment lasts its input duration over the mean rate of its ends;
    # the input after the last point runs at the last point's rate.
    seconds = 0.76 / 0.5 + 0.13 / 1.0 + (len(x) / FS - 0.89) / 1.5
    assert len(y) == int(np.ceil(seconds * FS))
    assert score > 0.9
    _, f0 = f0_track(y)
    _, f0_in = f0_track(x)
    for target, low, high in ((130.0, 100.0, 165.0), (200.0, 165.0, 260.0)):
        vowel = f0[(f0 > low) & (f0 < high)]
        assert len(vowel) > 50
        assert abs(np.median(vowel) / target - 1) <= 0.02
    # The first vowel, under the slow-down, lasts longer than in the input.
    first_in = np.count_nonzero((f0_in > 100.0) & (f0_in < 165.0))
    assert np.count_nonzero((f0 > 100.0) & (f0 < 165.0)) > 1.3 * first_in


@pytest.mark.parametrize("psf", [1.5, 0.7])
def test_pitch_scale_keeps_length_and_scales_f0(speech, psf):
    x, voiced = speech
    y, score = transform(x, psf=psf)
    assert len(y) == len(x)
    assert score > 0.9
    assert_f0_within(f0_ratios(x, voiced, y, lambda t: t, lambda t: psf), 0.03)


def test_pitch_scale_curve_follows_the_curve(speech):
    x, voiced = speech
    end = len(x) / FS
    times, values = [0.0, 0.8, end], [1.3, 1.3, 0.8]
    curves = {"psfs_ts": np.array(times, np.float32), "psfs_vs": np.array(values, np.float32)}
    y, _ = transform(x, curves)
    assert len(y) == len(x)
    assert_f0_within(f0_ratios(x, voiced, y, lambda t: t, lambda t: np.interp(t, times, values)), 0.03)


def test_target_f0_puts_voiced_frames_at_that_f0(speech):
    x, voiced = speech
    y, _ = transform(x, set_f0=150)
    assert len(y) == len(x)
    t, f0 = f0_track(y)
    for start, end, _, _ in voiced:
        inside = (t >= start + EDGE) & (t <= end - EDGE)
        assert np.mean(f0[inside] > 0) > 0.8
        assert abs(np.median(f0[inside][f0[inside] > 0]) / 150 - 1) <= 0.03


def voiced_centroid_hz(y, voiced):
    mask = np.zeros(len(y))
    for start, end, _, _ in voiced:
        mask[int((start + EDGE) * FS):int((end - EDGE) * FS)] = 1
    power = np.abs(np.fft.rfft(y.astype(np.float64) * mask)) ** 2
    f = np.fft.rfftfreq(len(y), 1 / FS)
    return np.sum(power * f) / np.sum(power)


def test_envelope_scale_moves_the_spectral_balance(speech):
    # The envelope is read at e times each frequency: e > 1 moves formants
    # down, e < 1 moves them up; F0 stays.
    x, voiced = speech
    centroids = {}
    for esf in (0.8, 1.0, 1.2):
        y, _ = transform(x, esf=esf)
        assert len(y) == len(x)
        assert_f0_within(f0_ratios(x, voiced, y, lambda t: t), 0.02)
        centroids[esf] = voiced_centroid_hz(y, voiced)
    assert centroids[1.2] < 0.95 * centroids[1.0] < 0.95 * centroids[0.8]


@pytest.mark.parametrize("psf", [1.5, 0.7])
def test_equaliser_keeps_band_levels_closer_to_the_input(speech, psf):
    x, _ = speech
    reference = band_levels_db(x)
    on, _ = transform(x, psf=psf)
    off, _ = transform(x, psf=psf, eq=False)
    assert not np.array_equal(on, off)
    error_on = np.mean(np.abs(band_levels_db(on) - reference))
    error_off = np.mean(np.abs(band_levels_db(off) - reference))
    assert error_on < error_off


def high_band_periodicity(y, voiced, scale, low_hz=4000):
    """Median normalised autocorrelation, at the expected period, of the part
    of y above low_hz within the voiced segments."""
    spectrum = np.fft.rfft(y.astype(np.float64))
    spectrum[np.fft.rfftfreq(len(y), 1 / FS) < low_hz] = 0
    h = np.fft.irfft(spectrum, len(y))
    values = []
    for start, end, f0_start, f0_end in voiced:
        for t in np.arange(start + EDGE, end - EDGE, 0.02):
            period = FS / (scale * np.interp(t, [start, end], [f0_start, f0_end]))
            i = int(t * FS)
            a = h[i:i + 480]
            best = 0.0
            for lag in range(int(0.9 * period), int(1.1 * period) + 1):
                b = h[i + lag:i + lag + 480]
                best = max(best, np.dot(a, b) / np.sqrt(np.dot(a, a) * np.dot(b, b) + 1e-30))
            values.append(best)
    return float(np.median(values))


def test_phase_randomisation_breaks_high_band_periodicity_when_pitch_rises(speech):
    x, voiced = speech
    plain, _ = transform(x, psf=1.5)
    randomised, _ = transform(x, psf=1.5, phase_rand_std=0.5)
    assert len(randomised) == len(x)
    assert high_band_periodicity(randomised, voiced, 1.5) < 0.5 * high_band_periodicity(plain, voiced, 1.5)
    # Below the transition band the spectrum keeps its level.
    assert np.max(np.abs(band_levels_db(randomised)[:5] - band_levels_db(plain)[:5])) < 1.0
    assert_f0_within(f0_ratios(x, voiced, randomised, lambda t: t, lambda t: 1.5), 0.03)
    # Without a pitch rise there is nothing to randomise.
    assert np.array_equal(transform(x, phase_rand_std=0.5)[0], transform(x)[0])


def test_constant_envelope_f0_changes_the_envelope_only(speech):
    x, voiced = speech
    plain, _ = transform(x, psf=1.5)
    constant, score = transform(x, psf=1.5, es_order_cst_f0=True)
    assert len(constant) == len(x) and score > 0.9
    assert not np.array_equal(constant, plain)
    assert np.max(np.abs(band_levels_db(constant) - band_levels_db(plain))) < 6.0
    assert_f0_within(f0_ratios(x, voiced, constant, lambda t: t, lambda t: 1.5), 0.03)
    # Without an envelope correction the pre-pass changes nothing.
    assert np.array_equal(transform(x, es_order_cst_f0=True)[0], transform(x)[0])


@pytest.mark.parametrize(
    "curves, options",
    [
        ({}, {"psf": 1.3, "phase_rand_std": 0.8, "esf": 1.1}),
        ({"tsfs_ts": np.array([0.0, 1.0], np.float32), "tsfs_vs": np.array([0.5, -0.3], np.float32)}, {}),
        ({}, {"set_f0": 180, "es_order_cst_f0": True}),
    ],
)
def test_same_call_twice_is_bit_identical(speech, curves, options):
    x, _ = speech
    a, score_a = transform(x, curves, **options)
    b, score_b = transform(x, curves, **options)
    assert np.array_equal(a, b) and score_a == score_b
