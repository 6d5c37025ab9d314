"""import_transform takes samples of magnitude up to 2^32 and gives finite
output for them; a larger sample, infinities and float64 samples beyond
float32's range included, is refused with a ValueError that names it."""
import re

import numpy as np
import pytest

import sdk_python3_module as sdk

FS = 16000
BOUND = np.float32(2.0**32)
TAIL = (", beyond 2^32 (4294967296), the largest magnitude that the transform's single-precision work holds; "
        "scale the input down.")


def unit_peak(x):
    return (x / np.abs(x).max()).astype(np.float32)


def sweep():
    # 50 Hz to 3.25 kHz over 0.65 s.
    f = np.geomspace(50.0, 3250.0, int(0.65 * FS))
    return unit_peak(np.sin(2 * np.pi * np.cumsum(f) / FS))


def alternating():
    x = np.ones(FS // 2)
    x[1::2] = -1
    return unit_peak(x)


def noise():
    return unit_peak(np.random.default_rng(5).standard_normal(FS // 2))


def clicks():
    x = np.zeros(FS // 2)
    x[:: FS // 20] = 1.0
    return unit_peak(x)


def pulses():
    # Zero-phase 80 Hz pulses: every harmonic up to 0.45 fs at equal level.
    t = np.arange(FS // 2) / FS
    return unit_peak(sum(np.cos(2 * np.pi * 80 * k * t) for k in range(1, 90)))


SIGNALS = [sweep, alternating, noise, clicks, pulses]
SETTINGS = [
    {},
    {"psf": 1.25, "psf_max": 16},
    {"psf": 0.5},
    {"psf": 16, "psf_max": 16},
    {"esf": 2},
    {"set_f0": 60},
    {"eq": False, "psf": 0.7},
    {"tsf": 1, "psf": 1.5, "phase_rand_std": 1},
]


@pytest.mark.parametrize("settings", SETTINGS, ids=lambda s: ",".join(f"{k}={v}" for k, v in s.items()) or "defaults")
@pytest.mark.parametrize("signal", SIGNALS, ids=lambda s: s.__name__)
def test_samples_up_to_the_bound_give_finite_output(signal, settings):
    x = signal() * BOUND
    assert np.abs(x).max() == BOUND
    y, score = sdk.import_transform(x, FS, {}, **settings)
    assert np.all(np.isfinite(y))
    assert np.abs(y).max() <= 3.8 * BOUND
    assert 0.0 <= score <= 1.0


@pytest.mark.parametrize("peak", [np.nextafter(BOUND, np.float32(np.inf)), 1e30, 2e35, np.finfo(np.float32).max])
@pytest.mark.parametrize("settings", SETTINGS[:4], ids=lambda s: ",".join(f"{k}={v}" for k, v in s.items()) or "defaults")
@pytest.mark.parametrize("signal", SIGNALS, ids=lambda s: s.__name__)
def test_a_larger_sample_is_refused_by_index_and_value(signal, settings, peak):
    x = signal()
    x = np.where(np.abs(x) == 1.0, x * np.float32(peak), x * np.float32(min(peak, 1e30))).astype(np.float32)
    first = int(np.flatnonzero(np.abs(x) > BOUND)[0])
    with pytest.raises(ValueError) as error:
        sdk.import_transform(x, FS, {}, **settings)
    index, value = re.fullmatch(r"samples: sample (\d+) is (\S+)" + re.escape(TAIL), str(error.value)).groups()
    assert int(index) == first
    assert np.float32(float(value)) == x[first]


@pytest.mark.parametrize("samples, text", [
    # The examples that gave NaN and inf: alternating 2e35 (float64), and a
    # sweep at 1e30 pitched up within a limit of 16.
    (np.where(np.arange(FS) % 2, -2e35, 2e35), "samples: sample 0 is 2e+35"),
    (sweep() * np.float32(1e30), "samples: sample"),
    # float64 samples beyond float32's range narrow to infinity, which is
    # refused as well.
    (np.array([0.5, 1e300, 0.5]), "samples: sample 1 is inf"),
    (np.array([0.5, -np.inf], np.float32), "samples: sample 1 is -inf"),
])
def test_huge_and_infinite_samples_are_refused(samples, text):
    with pytest.raises(ValueError, match="^" + text.replace("+", r"\+")):
        sdk.import_transform(samples, FS, {}, psf=1.25, psf_max=16)


def test_a_nan_sample_is_not_refused_and_stays_local():
    x = (0.5 * np.sin(2 * np.pi * 200 * np.arange(FS) / FS)).astype(np.float32)
    x[FS // 2] = np.nan
    y, _ = sdk.import_transform(x, FS, {})
    bad = np.flatnonzero(~np.isfinite(y))
    assert bad.size > 0
    assert bad.min() > FS // 2 - 0.1 * FS and bad.max() < FS // 2 + 0.1 * FS


def test_an_empty_input_needs_no_scan():
    y, score = sdk.import_transform(np.zeros(0, np.float32), FS, {})
    assert y.size == 0 and score == -1.0
