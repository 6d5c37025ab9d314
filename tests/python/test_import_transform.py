"""import_transform: arguments, curve dictionary, result and refusals."""
import array
import collections
import re
import resource
import types

import numpy as np
import pytest

import sdk_python3_module as sdk

FS = 16000.0


@pytest.fixture
def tone():
    t = np.arange(4000) / FS
    return (0.3 * np.sin(2 * np.pi * 140 * t) + 0.1 * np.sin(2 * np.pi * 280 * t)).astype(np.float32)


def f32(*values):
    return np.array(values, np.float32)


def run(x, curves=None, **options):
    y, score = sdk.import_transform(x, FS, {} if curves is None else curves, **options)
    return y, score


# --- result --------------------------------------------------------------


def test_result_is_a_list_of_array_and_float(tone):
    result = sdk.import_transform(tone, FS, {})
    assert type(result) is list and len(result) == 2
    y, score = result
    assert isinstance(y, np.ndarray) and y.dtype == np.float32 and y.shape == tone.shape
    assert not y.flags.writeable
    assert type(score) is float and 0.0 <= score <= 1.0


def test_score_is_minus_one_when_nothing_was_scored():
    y, score = run(np.zeros(0, np.float32))
    assert y.shape == (0,) and score == -1.0
    _, score = run(np.zeros(3200, np.float32))  # silence: no lag estimation counts
    assert score == -1.0


def test_float64_input_and_two_dimensional_input(tone):
    y32, _ = run(tone)
    y64, _ = run(tone.astype(np.float64))
    y2d, _ = run(tone.reshape(40, 100))
    assert np.array_equal(y32, y64) and np.array_equal(y32, y2d)


# --- curve dictionary ------------------------------------------------------


def test_values_without_times_are_ignored(tone):
    plain, _ = run(tone)
    y, _ = run(tone, {"psfs_vs": f32(1.5, 1.5)})
    assert np.array_equal(y, plain)


def test_times_without_values_raise_key_error(tone):
    with pytest.raises(KeyError, match="tsfs_vs"):
        run(tone, {"tsfs_ts": f32(0.0)})
    with pytest.raises(KeyError, match="set_f0s_vs"):
        run(tone, {"set_f0s_ts": f32(0.0)})


def test_empty_arrays_give_empty_curves(tone):
    plain, _ = run(tone)
    y, _ = run(tone, {"psfs_ts": f32(), "psfs_vs": f32()})
    assert np.array_equal(y, plain)
    # An empty stretch curve has no time to start from.
    with pytest.raises(ValueError, match="^tsfs"):
        run(tone, {"tsfs_ts": f32(), "tsfs_vs": f32()})


@pytest.mark.parametrize(
    "make",
    [
        lambda v: np.array(v, np.float64),
        lambda v: np.array(v, np.float32).reshape(len(v), 1),
        lambda v: array.array("d", v),
        lambda v: array.array("f", v),
        lambda v: memoryview(np.array(v, np.float64)),
    ],
)
def test_float32_and_float64_curves_are_read_by_value(tone, make):
    n = len(tone)
    expected, _ = run(tone, {"tsfs_ts": f32(0.0, 0.25), "tsfs_vs": f32(1.0, 1.0)})
    y, _ = run(tone, {"tsfs_ts": make([0.0, 0.25]), "tsfs_vs": make([1.0, 1.0])})
    assert len(y) == 2 * n
    assert np.array_equal(y, expected)


def test_read_only_curve_arrays_are_accepted(tone):
    times = f32(0.0, 0.25)
    times.flags.writeable = False
    y, _ = run(tone, {"tsfs_ts": times, "tsfs_vs": f32(-1.0, -1.0)})
    assert len(y) == len(tone) // 2


@pytest.mark.parametrize(
    "item, error",
    [
        ([0.0, 1.0], TypeError),
        ((0.0,), TypeError),
        (1.0, TypeError),
        (np.array([0, 1], np.int32), TypeError),
        (np.array([0, 1], np.float16), TypeError),
        (np.array([0, 1], ">f4"), TypeError),
        (b"\x00\x00\x00\x00", TypeError),
        (np.zeros((4, 4), np.float32)[:, ::2], ValueError),  # not C-contiguous
    ],
)
def test_curve_items_of_other_kinds_are_refused(tone, item, error):
    with pytest.raises(error):
        run(tone, {"psfs_ts": item, "psfs_vs": f32(1.0)})
    with pytest.raises(error):
        run(tone, {"psfs_ts": f32(0.0), "psfs_vs": item})


def test_unknown_keys_are_ignored_and_empty_dict_accepted(tone):
    plain, _ = run(tone)
    y, _ = run(tone, {"tsfs": f32(1.0), "psf_ts": [1, 2], 3: None, "TSFS_TS": f32(0.0)})
    assert np.array_equal(y, plain)


def test_dict_subclass_uses_its_item_access_but_not_its_containment_test(tone):
    class AlwaysContains(dict):
        def __contains__(self, key):
            return True

    class Defaults(dict):
        def __missing__(self, key):
            return f32(1.0, 1.0)

    plain, _ = run(tone)
    assert np.array_equal(run(tone, AlwaysContains())[0], plain)
    y, _ = run(tone, Defaults(tsfs_ts=f32(0.0, 0.25)))  # tsfs_vs from __missing__
    assert len(y) == 2 * len(tone)


@pytest.mark.parametrize(
    "curves",
    [collections.UserDict(), types.MappingProxyType({}), [("tsfs_ts", f32(0.0))], None],
)
def test_other_mappings_are_refused(tone, curves):
    with pytest.raises(TypeError):
        sdk.import_transform(tone, FS, curves)


# --- arguments --------------------------------------------------------------


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((), {}),
        ((np.zeros(8, np.float32), FS), {}),
        ((np.zeros(8, np.float32), FS, {}, {}), {}),
        ((np.zeros(8, np.float32), FS), {"curves": {}}),
        ((None, FS, {}), {}),
        ((np.zeros(8, np.float32), "16000", {}), {}),
    ],
)
def test_exactly_three_positional_arguments(args, kwargs):
    with pytest.raises(TypeError):
        sdk.import_transform(*args, **kwargs)


def test_unknown_options_are_ignored(tone):
    plain, _ = run(tone)
    y, _ = run(tone, winlen=3, colour="blue")
    assert np.array_equal(y, plain)


# --- error order ------------------------------------------------------------


def test_sample_array_errors_come_first(tone):
    with pytest.raises(RuntimeError, match="Only float32 or float64"):
        sdk.import_transform(np.zeros(8, np.int16), FS, {"tsfs_ts": [1.0]}, winlen_inner="x")


def test_curves_are_loaded_tsfs_then_psfs_then_set_f0s(tone):
    with pytest.raises(TypeError):
        run(tone, {"tsfs_ts": [0.0], "psfs_ts": f32(0.0), "set_f0s_ts": f32(0.0)})
    with pytest.raises(KeyError, match="psfs_vs"):
        run(tone, {"psfs_ts": f32(0.0), "set_f0s_ts": [0.0], "set_f0s_vs": f32(1.0)})
    with pytest.raises(KeyError, match="set_f0s_vs"):
        run(tone, {"set_f0s_ts": f32(0.0)}, psf=chr(0xD800))


def test_option_conversion_comes_before_option_parsing(tone):
    with pytest.raises(UnicodeEncodeError):
        run(tone, winlen_inner="x", psf=chr(0xD800))


def test_curve_checks_come_before_option_parsing(tone):
    with pytest.raises(ValueError, match="^psfs"):
        run(tone, {"psfs_ts": f32(0.0, 1.0), "psfs_vs": f32(1.0)}, winlen_inner="x")


def test_first_malformed_option_in_reading_order(tone):
    with pytest.raises(ValueError, match="^stoi$"):
        run(tone, f0_min="y", winlen_inner="x")
    with pytest.raises(IndexError, match="^stof$"):
        run(tone, tsf="1e99", verbose="x")
    # "ts_bdi"/"ts_bdm" are read only with a stretch setting.
    y, _ = run(tone, ts_bdi="x", ts_bdm="y")
    assert len(y) == len(tone)
    with pytest.raises(ValueError, match="^stof$"):
        run(tone, tsf=1, ts_bdi="x")


def test_failures_leave_no_curve_buffer_behind(tone):
    big = np.zeros(1 << 20, np.float32)  # 4 MiB per curve array
    curves = {"tsfs_ts": big, "tsfs_vs": big, "psfs_ts": big, "psfs_vs": big}

    def failing_calls(count):
        for _ in range(count):
            with pytest.raises(ValueError):
                run(tone, curves, winlen_inner="x")
            with pytest.raises(KeyError):
                run(tone, {"tsfs_ts": big, "psfs_ts": big})

    failing_calls(5)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    failing_calls(100)  # a leak would keep 800 MiB and more
    growth_mib = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1024
    assert growth_mib < 64


# --- refusals ---------------------------------------------------------------


@pytest.mark.parametrize(
    "fs, curves, options, name",
    [
        (0.0, {}, {}, "fs"),
        (-16000.0, {}, {}, "fs"),
        (float("nan"), {}, {}, "fs"),
        (float("inf"), {}, {}, "fs"),
        (FS, {}, {"psf": 0}, "psf"),
        (FS, {}, {"psf": -1.5}, "psf"),
        (FS, {}, {"psf": "nan"}, "psf"),
        (FS, {"psfs_ts": f32(0.0, 0.1), "psfs_vs": f32(1.0, 0.0)}, {}, "psfs"),
        (FS, {"psfs_ts": f32(0.0), "psfs_vs": f32(-2.0)}, {}, "psfs"),
        (FS, {"psfs_ts": f32(0.0, 0.1), "psfs_vs": f32(1.2, np.inf)}, {"psf_max": 2}, "psfs"),
        (FS, {}, {"tsf": float("inf")}, "tsf"),
        (FS, {}, {"tsf": "nan"}, "tsf"),
        (FS, {}, {"tsf": 1e30}, "tsf"),
        (FS, {}, {"clipper_knee": 127 / 128}, "clipper_knee"),
        (FS, {}, {"clipper_knee": 1.0}, "clipper_knee"),
        (FS, {}, {"clipper_knee": "inf"}, "clipper_knee"),
        (FS, {}, {"set_f0": "nan"}, "set_f0"),
        (FS, {}, {"set_f0": float("inf")}, "set_f0"),
        (FS, {"set_f0s_ts": f32(0.0), "set_f0s_vs": f32(np.inf)}, {}, "set_f0s"),
        (FS, {"tsfs_ts": f32(), "tsfs_vs": f32()}, {}, "tsfs"),
        (FS, {"tsfs_ts": f32(0.0, 0.1), "tsfs_vs": f32(1.0)}, {}, "tsfs"),
        (FS, {"psfs_ts": f32(0.0), "psfs_vs": f32(1.0, 1.2)}, {}, "psfs"),
        (FS, {"psfs_ts": f32(), "psfs_vs": f32(1.0)}, {}, "psfs"),
        (FS, {"set_f0s_ts": f32(0.0, 0.1), "set_f0s_vs": f32(100.0)}, {}, "set_f0s"),
        (FS, {"tsfs_ts": f32(0.0, 0.1), "tsfs_vs": f32(0.0, 0.0), "psfs_ts": f32(0.0), "psfs_vs": f32(1.0)}, {}, "psfs"),
        (FS, {}, {"es_it_max": 0}, "es_it_max"),
        (FS, {}, {"esf": 0}, "esf"),
        (FS, {}, {"esf": -1}, "esf"),
        (FS, {}, {"f0_min": 400, "f0_max": 300}, "f0_min"),
        (FS, {}, {"f0_max": 20}, "f0_max"),  # below the default f0_min
        (FS, {}, {"f0_min": 4000}, "f0_min"),  # above the default f0_max
        (FS, {}, {"esf": "1e-50"}, "esf"),  # reads as 0
    ],
)
def test_values_the_transform_cannot_use_are_refused(tone, fs, curves, options, name):
    with pytest.raises(ValueError, match="^" + name + ":"):
        sdk.import_transform(tone, fs, curves, **options)


REAL_OPTIONS = ["f0_min", "f0_max", "psf_max", "ts_bdi", "ts_bdm", "tsf", "esf", "psf", "ps_lowpass_slope", "set_f0",
                "ts_bdt", "ts_ffb", "clipper_knee", "phase_rand_transition_low", "phase_rand_transition_high",
                "phase_rand_std"]


@pytest.mark.parametrize("value", ["nan", "inf", "-inf", float("nan"), float("inf"), float("-inf")])
@pytest.mark.parametrize("key", REAL_OPTIONS)
def test_real_options_that_are_not_finite_are_refused_by_name(tone, key, value):
    # ts_bdi and ts_bdm are read only with a stretch; a pitch rise lets the
    # phase randomisation act.
    options = {"tsf": 0.5, "psf": 2}
    options[key] = value
    with pytest.raises(ValueError, match="^" + key + ": "):
        run(tone, **options)


def test_a_phase_spread_beyond_1e36_is_refused(tone):
    with pytest.raises(ValueError, match=r"^phase_rand_std: .* at most 1e36 half-turns\.$"):
        run(tone, psf=2, phase_rand_std=3e38)
    y, _ = run(tone, psf=2, phase_rand_std=1e36)
    assert np.all(np.isfinite(y))


def test_refill_beyond_the_queue_is_refused(tone):
    text = "ts_ffb: the refill must be a finite number of at most 2^22 (4194304) frames per hop."
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        run(tone, ts_bdt=1, ts_ffb=2e7)
    y, _ = run(tone, ts_bdt=0.05, ts_ffb=2**22)
    assert len(y) == len(tone)


@pytest.mark.parametrize("value", ["1e-45", "1e-40", "-1e-45"])
def test_values_below_the_smallest_normal_float_are_read_as_they_round(tone, value):
    # A denormal above 0 is an envelope scale like any small one; -1e-45 is
    # below 0 and refused by the same check as -1.
    if value.startswith("-"):
        with pytest.raises(ValueError, match="^esf: the envelope scale factor must be above 0"):
            run(tone, esf=value)
    else:
        assert np.array_equal(run(tone, esf=value)[0], run(tone, esf=1e-37)[0])


@pytest.mark.parametrize(
    "options",
    [{"clipper_knee": "None"}, {"clipper_knee": 0}, {"clipper_knee": -1}, {"set_f0": -1}, {"psf": 100},
     {"esf": 0.5}, {"f0_min": 299.9, "f0_max": 300}],
)
def test_accepted_edge_values(tone, options):
    y, _ = run(tone, **options)
    assert len(y) == len(tone) and np.all(np.isfinite(y))


def test_lower_case_none_is_not_a_knee(tone):
    with pytest.raises(ValueError, match="^stof$"):
        run(tone, clipper_knee="none")


def test_soft_clipper_bounds_the_output(tone):
    loud = 4 * tone
    y, _ = run(loud, clipper_knee=0.5)
    plain, _ = run(loud)
    assert np.max(np.abs(y)) <= 127 / 128 and np.max(np.abs(plain)) > 1.0
    quiet = np.abs(plain) <= 0.5
    assert np.array_equal(y[quiet], plain[quiet])


def test_import_transform_is_the_ninth_name():
    names = [n for n in vars(sdk) if not n.startswith("__")]
    assert names.index("import_transform") == 8 and names[9] == "import_ola"


@pytest.mark.parametrize("key", ["tsfs_ts", "tsfs_vs", "psfs_ts", "psfs_vs", "set_f0s_ts", "set_f0s_vs"])
@pytest.mark.parametrize("item, kind", [([0.0, 1.0], "list"), ((0.0,), "tuple"), (1.0, "float")])
def test_curve_items_without_the_buffer_protocol_name_their_key(tone, key, item, kind):
    curves = {key[:-3] + "_ts": f32(0.0), key[:-3] + "_vs": f32(1.0)}
    curves[key] = item
    text = (
        f"{key}: curve arrays must be NumPy arrays of float32 or float64"
        f" (a bytes-like object is required, not '{kind}')."
    )
    with pytest.raises(TypeError, match="^" + re.escape(text) + "$"):
        run(tone, curves)


@pytest.mark.parametrize("key", ["tsfs_ts", "tsfs_vs", "psfs_ts", "psfs_vs", "set_f0s_ts", "set_f0s_vs"])
@pytest.mark.parametrize(
    "item, reason",
    [
        (np.repeat(f32(0.0, 0.5), 2)[::2], "ndarray is not C-contiguous"),
        (np.array([0.5, 0.0], np.float64)[::-1], "ndarray is not C-contiguous"),
        (np.zeros((2, 2), np.float32, order="F"), "ndarray is not C-contiguous"),
        (memoryview(np.zeros(4, np.float32))[::2], "memoryview: underlying buffer is not C-contiguous"),
    ],
)
def test_curve_arrays_that_are_not_c_contiguous_name_their_key(tone, key, item, reason):
    curves = {key[:-3] + "_ts": f32(0.0, 0.5), key[:-3] + "_vs": f32(1.0, 1.0)}
    curves[key] = item
    text = f"{key}: curve arrays must be C-contiguous ({reason}); np.ascontiguousarray makes a copy that is."
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        run(tone, curves)
