import math

import numpy as np
import pytest

import sdk_python3_module as sdk

FS = 16000.0


def ulp_close(y, x, ulps=8):
    x32 = np.asarray(x, dtype=np.float32).ravel()
    tol = ulps * np.spacing(np.maximum(np.abs(x32), np.float32(1e-3)))
    return np.all(np.abs(y.astype(np.float64) - x32) <= tol)


SETTINGS = [
    {},
    {"first_frame_at_t0": False},
    {"winlen": 160, "timestep": 160},
    {"winlen": 2, "timestep": 1},
    {"winlen": 2, "timestep": 2, "first_frame_at_t0": False},
]


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("options", SETTINGS)
def test_reproduces_every_length(rng, dtype, options):
    for n in list(range(1, 400)) + [799, 800, 801, 2047, 3001]:
        x = (rng.standard_normal(n) * 0.3).astype(dtype)
        y = sdk.import_ola(x, FS, **options)
        assert y.dtype == np.float32 and y.shape == (n,)
        assert not y.flags.writeable
        assert ulp_close(y, x), (n, options)


def test_speech_like_signal_at_other_rates(rng):
    for fs in (8000, 22050, 44100):
        t = np.arange(fs) / fs
        x = (0.5 * np.sin(2 * np.pi * 150 * t) * (1 + 0.3 * np.sin(2 * np.pi * 3 * t))).astype(np.float32)
        assert ulp_close(sdk.import_ola(x, fs), x)


def test_empty_and_one_sample():
    y = sdk.import_ola(np.zeros(0, np.float32), FS)
    assert y.shape == (0,) and y.dtype == np.float32
    assert sdk.import_ola(np.array([0.25], np.float32), FS).tolist() == [0.25]
    assert sdk.import_ola(np.array(3.0, np.float32), FS).tolist() == [3.0]


@pytest.mark.parametrize(
    "make",
    [
        lambda a: a.reshape(3, 4),  # C order, row after row
        lambda a: np.asfortranarray(a.reshape(3, 4)),
        lambda a: a.reshape(3, 4)[:, ::-1],
        lambda a: a[::-1],
        lambda a: np.repeat(a, 2)[::2],
        lambda a: a.reshape(2, 3, 2).transpose(1, 0, 2),
    ],
)
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_any_layout_is_read_in_row_major_order(make, dtype):
    base = np.arange(1, 13, dtype=dtype)
    x = make(base.copy())
    y = sdk.import_ola(x, FS, winlen=4, timestep=2)
    expected = np.ascontiguousarray(x).ravel()
    assert ulp_close(y, expected)


def test_zero_stride_array_is_read_within_its_memory():
    x = np.lib.stride_tricks.as_strided(np.array([0.5], np.float32), shape=(64,), strides=(0,))
    assert x.flags.writeable
    y = sdk.import_ola(x, FS, winlen=8, timestep=4)
    assert ulp_close(y, np.full(64, 0.5))


def test_two_to_the_31_elements_are_refused():
    x = np.lib.stride_tricks.as_strided(np.zeros(1, np.float32), shape=(2**31,), strides=(0,))
    with pytest.raises(ValueError, match="2\\^31"):
        sdk.import_ola(x, FS)


def test_float64_is_narrowed_sample_by_sample():
    x = np.array([0.1, 1e-8, 3.3333333333], np.float64)
    y = sdk.import_ola(x, FS)
    assert np.array_equal(y, x.astype(np.float32)) or ulp_close(y, x)


@pytest.mark.parametrize("dtype", [np.int16, np.int32, np.float16, np.complex64, np.complex128, np.bool_])
def test_other_element_types_raise_runtime_error(dtype):
    with pytest.raises(RuntimeError, match=r"^Only float32 or float64 types supported\.$"):
        sdk.import_ola(np.zeros(8, dtype), FS)


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((None, FS), {}),
        ((np.zeros(8, np.float32), "16000"), {}),
        ((np.zeros(8, np.float32), None), {}),
        ((np.zeros(8, np.float32), FS, {"winlen": 4}), {}),
        ((np.zeros(8, np.float32),), {"fs": FS}),
        (([0.0, 1.0], FS), {}),
    ],
)
def test_bad_arguments_raise_type_error(args, kwargs):
    with pytest.raises(TypeError):
        sdk.import_ola(*args, **kwargs)


def test_read_only_arrays_are_refused():
    y = sdk.import_ola(np.ones(16, np.float32), FS)
    with pytest.raises(TypeError):
        sdk.import_ola(y, FS)
    x = np.ones(16, np.float32)
    x.flags.writeable = False
    with pytest.raises(TypeError):
        sdk.import_ola(x, FS)


def test_sample_rate_conversions():
    x = np.ones(100, np.float32)
    for fs in (16000, True * 16000, np.float64(16000.0), np.int32(16000)):
        assert ulp_close(sdk.import_ola(x, fs), x)


def test_option_texts(rng):
    x = rng.standard_normal(1000).astype(np.float32)
    a = sdk.import_ola(x, FS, winlen=512.0, timestep="100abc")
    b = sdk.import_ola(x, FS, winlen=512, timestep=100)
    assert np.array_equal(a, b)
    # Negative values select the defaults; unknown keys are ignored.
    assert np.array_equal(sdk.import_ola(x, FS, winlen=-5, timestep=-1, nonsense=3), sdk.import_ola(x, FS))
    # Any text other than "true", "True", "1" switches the pre-pad off.
    assert np.array_equal(
        sdk.import_ola(x, FS, first_frame_at_t0="TRUE"), sdk.import_ola(x, FS, first_frame_at_t0=False)
    )


@pytest.mark.parametrize(
    "options, exc, text",
    [
        ({"winlen": "abc"}, ValueError, "^stoi$"),
        ({"timestep": "x1"}, ValueError, "^stoi$"),
        ({"winlen": 10**12}, IndexError, "^stoi$"),
        ({"winlen": 1}, ValueError, "winlen"),
        ({"winlen": 0}, ValueError, "winlen"),
        ({"timestep": 0}, ValueError, "timestep"),
        ({"winlen": 40}, ValueError, "timestep"),
        ({"winlen": 20, "timestep": 21}, ValueError, "timestep"),
    ],
)
def test_option_errors(options, exc, text):
    with pytest.raises(exc, match=text):
        sdk.import_ola(np.zeros(100, np.float32), FS, **options)


@pytest.mark.parametrize("fs", [-16000.0, math.nan, math.inf, -math.inf, 1e30])
def test_bad_sample_rates_raise_value_error(fs):
    with pytest.raises(ValueError, match="fs"):
        sdk.import_ola(np.zeros(100, np.float32), fs)


def test_option_whose_str_fails_propagates():
    class Bad:
        def __str__(self):
            raise KeyError("nope")

    with pytest.raises(KeyError):
        sdk.import_ola(np.zeros(10, np.float32), FS, winlen=Bad())
    with pytest.raises(UnicodeEncodeError):
        sdk.import_ola(np.zeros(10, np.float32), FS, winlen="\udc80")


def test_result_memory_outlives_the_call():
    x = np.linspace(-1, 1, 5000).astype(np.float32)
    ys = [sdk.import_ola(x, FS) for _ in range(20)]
    views = [y[10:20] for y in ys]
    del ys
    for v in views:
        assert ulp_close(v, x[10:20])
