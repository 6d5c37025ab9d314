import math
import re
import resource

import numpy as np
import pytest

import sdk_python3_module as sdk

FS = 16000.0


def estimate(x, fs=FS, **options):
    """Calls the function and returns its result as rows of (t, F0, voicing)."""
    y = sdk.import_estimation_f0(x, fs, **options)
    assert y.dtype == np.float32 and y.ndim == 1 and y.size % 3 == 0
    assert not y.flags.writeable
    return y.reshape(-1, 3)


def tone(fs, n, f0=200.0, harmonics=10):
    t = np.arange(n) / fs
    return sum(np.sin(2 * np.pi * h * f0 * t) / h for h in range(1, harmonics + 1)).astype(np.float32)


@pytest.mark.parametrize(
    "fs, n, options, frames, hop",
    [
        (16000.0, 16000, {}, 196, 80),
        (16000.0, 16000, {"first_frame_at_t0": "false"}, 193, 80),
        (16000.0, 16000, {"first_frame_at_t0": "TRUE"}, 193, 80),
        (16000.0, 16000, {"winlen": 512.0}, 197, 80),
        (16000.0, 16000, {"winlen": -5, "timestep": -1}, 196, 80),
        (16000.0, 16000, {"timestep": 160}, 98, 160),
        (16000.0, 320, {}, 0, 80),
        (16000.0, 321, {}, 1, 80),
        (16000.0, 0, {}, 0, 80),
        (44100.0, 44100, {}, 197, 220),
        (44100.0, 881, {}, 0, 220),
        (44100.0, 883, {}, 1, 220),
        # A hop longer than the window: frame k starts k hops into the
        # (pre-padded) stream, and the samples between frames are not read.
        (16000.0, 4000, {"winlen": 100, "timestep": 300, "first_frame_at_t0": 0}, 14, 300),
        (16000.0, 16000, {"winlen": 64, "timestep": 1000}, 16, 1000),
        (16000.0, 16000, {"winlen": 64, "timestep": 1000, "first_frame_at_t0": 0}, 16, 1000),
        (16000.0, 16000, {"winlen": 640, "timestep": 1280}, 13, 1280),
        (16000.0, 15999, {"winlen": 640, "timestep": 1280, "first_frame_at_t0": 0}, 12, 1280),
        (16000.0, 320, {"winlen": 640, "timestep": 1280}, 0, 1280),
        (16000.0, 321, {"winlen": 640, "timestep": 1280}, 1, 1280),
    ],
)
def test_frames_and_time_stamps(fs, n, options, frames, hop):
    rows = estimate(tone(fs, n), fs, **options)
    assert rows.shape == (frames, 3)
    expected_t = np.arange(frames, dtype=np.float32) * np.float32(hop) / np.float32(fs)
    assert np.array_equal(rows[:, 0], expected_t)
    if frames:
        assert rows[-1, 0] == np.float32((frames - 1) * hop) / np.float32(fs)


@pytest.mark.parametrize("first_frame_at_t0", [True, False])
def test_a_hop_longer_than_the_window_finds_a_pitch_step_at_its_place(first_frame_at_t0):
    # 120 Hz, then 240 Hz from 0.5 s, read with a 40 ms window every 80 ms.
    t = np.arange(16000) / FS
    phase = np.cumsum(2 * np.pi * np.where(t < 0.5, 120.0, 240.0) / FS)
    x = sum(np.sin(k * phase) / k for k in range(1, 15)).astype(np.float32)
    rows = estimate(x, winlen=640, timestep=1280, first_frame_at_t0=first_frame_at_t0, f0_min=60, f0_max=400)
    assert rows.shape == (13, 3)
    assert np.array_equal(rows[:, 0], np.arange(13, dtype=np.float32) * np.float32(1280) / np.float32(FS))
    # A frame's window starts at its time, or half a window before it.
    start = rows[:, 0] - (0.02 if first_frame_at_t0 else 0.0)
    before = (start >= 0) & (start + 0.04 <= 0.5)
    after = start >= 0.5
    assert before.sum() >= 5 and after.sum() >= 6
    assert np.allclose(rows[before, 1], 120.0, rtol=0.01)
    assert np.allclose(rows[after, 1], 240.0, rtol=0.01)


def test_default_times_at_16k_run_to_0_975():
    rows = estimate(tone(FS, 16000))
    assert rows.size == 588
    assert rows[0, 0] == 0.0 and rows[-1, 0] == np.float32(0.975)


@pytest.mark.parametrize("fs", [16000.0, 44100.0])
def test_silence_has_no_f0(fs):
    rows = estimate(np.zeros(int(fs), np.float32), fs)
    assert len(rows) > 0
    assert np.all(rows[:, 1] == 0.0) and np.all(rows[:, 2] == 0.0)


def test_result_is_within_range_and_voicing_within_unit_interval(rng):
    x = np.concatenate([tone(FS, 8000, 180.0), 0.1 * rng.standard_normal(8000).astype(np.float32)])
    rows = estimate(x, f0_min=60, f0_max=500)
    voiced = rows[:, 1] > 0
    assert np.all((rows[voiced, 1] >= 60) & (rows[voiced, 1] <= 500))
    assert np.all((rows[:, 2] >= 0) & (rows[:, 2] <= 1))


def test_option_texts_follow_the_parsing_rules():
    x = tone(FS, 8000)
    assert np.array_equal(estimate(x, winlen=512.0), estimate(x, winlen=512))
    assert np.array_equal(estimate(x, winlen="512abc", f0_min="60.5Hz"), estimate(x, winlen=512, f0_min=60.5))
    assert np.array_equal(estimate(x, first_frame_at_t0="True"), estimate(x))
    assert np.array_equal(estimate(x, first_frame_at_t0=1), estimate(x))
    assert np.array_equal(estimate(x, nonsense="x", winlen_typo=3), estimate(x))


def test_f0_range_options_reach_the_analyser():
    x = tone(FS, 8000, f0=200.0)
    assert np.all(estimate(x, f0_min=250, f0_max=260)[:, 1] <= 260)
    rows = estimate(x, f0_min=60, f0_max=400)
    assert np.allclose(rows[5:-5, 1], 200.0, rtol=0.01)


@pytest.mark.parametrize(
    "options, exc, text",
    [
        ({"winlen": "abc"}, ValueError, "^stoi$"),
        ({"timestep": "x1"}, ValueError, "^stoi$"),
        ({"f0_min": "abc"}, ValueError, "^stof$"),
        ({"f0_max": ""}, ValueError, "^stof$"),
        ({"winlen": 10**12}, IndexError, "^stoi$"),
        ({"f0_max": "1e99"}, IndexError, "^stof$"),
        # The options are read in a fixed order; the first bad one is reported.
        ({"f0_min": "x", "winlen": "y"}, ValueError, "^stoi$"),
        ({"f0_min": "x", "winlen": 8}, ValueError, "^stof$"),
        ({"winlen": 8}, ValueError, "^winlen"),
        ({"winlen": 0}, ValueError, "^winlen"),
        ({"winlen": 2**27}, ValueError, "^winlen"),
        ({"timestep": 0}, ValueError, "^timestep"),
        ({"f0_min": 0}, ValueError, "^f0_min"),
        ({"f0_min": -50}, ValueError, "^f0_min"),
        ({"f0_min": "nan"}, ValueError, "^f0_min"),
        ({"f0_min": "inf"}, ValueError, "^f0_min"),
        ({"f0_max": "-inf"}, ValueError, "^f0_max"),
        ({"f0_max": "nan"}, ValueError, "^f0_max"),
        ({"f0_min": 400, "f0_max": 300}, ValueError, r"^f0_min: the lowest F0 must be below the highest \(f0_max\)\.$"),
        ({"f0_min": 300, "f0_max": 300}, ValueError, r"^f0_min: the lowest F0 must be below the highest \(f0_max\)\.$"),
        # One bound given: the text blames it and names the other's default.
        ({"f0_max": 27}, ValueError, r"^f0_max: the highest F0 must be above the lowest \(f0_min, 27\.5 Hz by default\)\.$"),
        ({"f0_min": 4000}, ValueError, r"^f0_min: the lowest F0 must be below the highest \(f0_max, 3520 Hz by default\)\.$"),
        ({"f0_min": "inf"}, ValueError, "^f0_min: "),
        ({"f0_min": "-inf"}, ValueError, "^f0_min: "),
        ({"f0_max": "inf"}, ValueError, "^f0_max: "),
        ({"f0_min": "1e-50"}, ValueError, "^f0_min: "),  # reads as 0
    ],
)
def test_option_errors(options, exc, text):
    with pytest.raises(exc, match=text):
        sdk.import_estimation_f0(np.zeros(1000, np.float32), FS, **options)


@pytest.mark.parametrize("fs", [0.0, -16000.0, math.nan, math.inf, -math.inf, 1e30])
def test_bad_sample_rates_raise_value_error(fs):
    with pytest.raises(ValueError, match="^fs"):
        sdk.import_estimation_f0(np.zeros(1000, np.float32), fs)
    with pytest.raises(ValueError, match="^fs"):
        sdk.import_estimation_f0(np.zeros(1000, np.float32), fs, winlen=640)


def test_too_many_frames_are_refused_before_the_input_is_copied():
    # 716 million samples without the memory: a zero-stride view, which the
    # conversion reads by its strides. A copy would take 2.9 GB.
    x = np.lib.stride_tricks.as_strided(np.zeros(1, np.float32), shape=(716_000_000,), strides=(0,), writeable=True)
    text = ("timestep: the hop is too short for the input: it gives more frames than the result can hold "
            "(at most 715827882); raise timestep, or split the input.")
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        sdk.import_estimation_f0(x, FS, winlen=9, timestep=1)
    with pytest.raises(ValueError, match=r"^fs: the default hop \(5 ms\) gives more frames"):
        sdk.import_estimation_f0(x, 300.0)  # default hop of 1 sample
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before < 100_000  # KiB


def test_default_window_too_short_for_a_low_rate_names_fs():
    with pytest.raises(ValueError, match="^fs: the default window"):
        sdk.import_estimation_f0(np.zeros(1000, np.float32), 200.0)  # 40 ms = 8 samples
    with pytest.raises(ValueError, match="^winlen"):
        sdk.import_estimation_f0(np.zeros(1000, np.float32), 200.0, winlen=8)
    assert estimate(np.zeros(1000, np.float32), 225.0).shape[1] == 3  # 9 samples


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((np.zeros(8, np.float32), FS, {"winlen": 4}), {}),
        ((np.zeros(8, np.float32),), {"fs": FS}),
        ((None, FS), {}),
        ((np.zeros(8, np.float32), "16000"), {}),
    ],
)
def test_bad_arguments_raise_type_error(args, kwargs):
    with pytest.raises(TypeError):
        sdk.import_estimation_f0(*args, **kwargs)


def test_read_only_arrays_and_other_types_are_refused():
    y = sdk.import_estimation_f0(tone(FS, 4000), FS)
    with pytest.raises(TypeError):
        sdk.import_estimation_f0(y, FS)
    with pytest.raises(RuntimeError, match=r"^Only float32 or float64 types supported\.$"):
        sdk.import_estimation_f0(np.zeros(4000, np.int16), FS)


def test_float64_gives_the_same_result_as_float32():
    x32 = tone(FS, 6000)
    assert np.array_equal(estimate(x32.astype(np.float64)), estimate(x32))
    assert np.array_equal(estimate(x32.reshape(2, 3000)), estimate(x32))


@pytest.mark.parametrize("bad", [np.nan, np.inf, -np.inf])
def test_non_finite_samples_give_unvoiced_frames_only_where_they_fall(bad):
    x = tone(FS, 16000)
    x[8000] = bad
    rows = estimate(x)
    centre = rows[:, 0] * FS
    touched = (centre >= 8000 - 320) & (centre <= 8000 + 319)  # windows holding sample 8000
    assert np.all(rows[touched, 1:] == 0.0)
    far = np.abs(centre - 8000) > 1000
    inside = far & (centre > 700) & (centre < 15300)
    assert np.allclose(rows[inside, 1], 200.0, rtol=0.01)


def test_huge_finite_samples_give_finite_results():
    x = tone(FS, 8000)
    x = x / np.abs(x).max() * np.float32(3.4e38)
    rows = estimate(x)
    assert len(rows) > 0 and np.all(np.isfinite(rows))
    assert np.all((rows[:, 2] >= 0) & (rows[:, 2] <= 1))


def test_registered_last_with_the_same_signature_form_as_import_ola():
    assert [name for name in vars(sdk) if not name.startswith("__")][-1] == "import_estimation_f0"
    # The signature line; the text below it differs between the two functions.
    signature = sdk.import_estimation_f0.__doc__.splitlines()[0]
    assert signature == sdk.import_ola.__doc__.splitlines()[0].replace("import_ola", "import_estimation_f0")
    assert "writable=False" in signature
