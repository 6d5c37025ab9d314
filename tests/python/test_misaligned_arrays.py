"""Sample and curve arrays whose data are not aligned to their element type
(views at an odd byte offset into a byte buffer) are read by value: every
result is bit-identical to that of the same values in an aligned array."""
import numpy as np
import pytest

import sdk_python3_module as sdk
from speech_like import VOWEL_A, vowel

FS = 16000.0

# (element type, byte offset of the data past a 64-byte boundary); the
# aligned twin of each array sits at offset 0.
PLACEMENTS = [(np.float32, 1), (np.float32, 2), (np.float64, 1), (np.float64, 4)]

# name -> (elements of backing store per element, view of a 1-D backing store
# of 4000 elements times that factor).
LAYOUTS = {
    "contiguous": (1, lambda b: b),
    "c_order_2d": (1, lambda b: b.reshape(40, 100)),
    "every_other": (2, lambda b: b[::2]),
    "reversed": (1, lambda b: b[::-1]),
    "transposed": (1, lambda b: b.reshape(100, 40).T),
}

SAMPLE_CALLS = {
    "import_ola": lambda x: [sdk.import_ola(x, FS, winlen=320, timestep=160)],
    "import_estimation_f0": lambda x: [sdk.import_estimation_f0(x, FS)],
    "import_transform": lambda x: sdk.import_transform(x, FS, {}, psf=1.25),
}


def placed(count, dtype, offset):
    """A writeable 1-D array of count elements whose data start offset bytes past a 64-byte boundary."""
    itemsize = np.dtype(dtype).itemsize
    raw = np.zeros(count * itemsize + 64, np.uint8)
    start = (offset - raw.ctypes.data) % 64
    return raw[start : start + count * itemsize].view(dtype)


def twins(values, dtype, offset, layout=lambda b: b, factor=1):
    """The values in an aligned array and in a misaligned one of the same layout."""
    pair = []
    for at in (0, offset):
        x = layout(placed(factor * values.size, dtype, at))
        x[...] = values.reshape(x.shape)
        pair.append(x)
    aligned, misaligned = pair
    assert aligned.flags.aligned and not misaligned.flags.aligned
    assert aligned.strides == misaligned.strides and np.array_equal(aligned, misaligned)
    return aligned, misaligned


def assert_same_bits(result, expected):
    assert len(result) == len(expected)
    for got, want in zip(result, expected):
        got, want = np.asarray(got), np.asarray(want)
        assert got.dtype == want.dtype and got.shape == want.shape
        assert got.tobytes() == want.tobytes()


@pytest.fixture(scope="module")
def signal():
    # Float64 values that float32 cannot hold exactly, so narrowing is exercised.
    x, _ = vowel(120.0, 180.0, 0.25, FS, VOWEL_A)
    return 0.5 * x


@pytest.mark.parametrize("call", SAMPLE_CALLS)
@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("dtype, offset", PLACEMENTS)
def test_misaligned_samples_give_the_aligned_result(signal, call, layout, dtype, offset):
    factor, view = LAYOUTS[layout]
    aligned, misaligned = twins(signal, dtype, offset, view, factor)
    expected = SAMPLE_CALLS[call](aligned)
    assert_same_bits(SAMPLE_CALLS[call](misaligned), expected)
    # The aligned array gives the result of a C-contiguous copy.
    assert_same_bits(expected, SAMPLE_CALLS[call](np.ascontiguousarray(aligned)))


# name -> (times, values): curves that change the output of a 0.25 s vowel.
CURVES = {
    "tsfs": ([0.0, 0.1, 0.2], [1.0, 1.4, 0.8]),
    "psfs": ([0.0, 0.1, 0.2], [1.0, 1.3, 0.9]),
    "set_f0s": ([0.0, 0.1, 0.2], [140.0, 200.0, 110.0]),
}


@pytest.mark.parametrize("name", CURVES)
@pytest.mark.parametrize("shape", [(-1,), (-1, 1)])
@pytest.mark.parametrize("dtype, offset", PLACEMENTS)
def test_misaligned_curves_give_the_aligned_result(signal, name, shape, dtype, offset):
    x = signal.astype(np.float32)
    times, values = (twins(np.array(v, np.float64), dtype, offset) for v in CURVES[name])
    aligned = {f"{name}_ts": times[0].reshape(shape), f"{name}_vs": values[0].reshape(shape)}
    misaligned = {f"{name}_ts": times[1].reshape(shape), f"{name}_vs": values[1].reshape(shape)}
    expected = sdk.import_transform(x, FS, aligned)
    assert not np.array_equal(expected[0], sdk.import_transform(x, FS, {})[0])  # the curve is applied
    assert_same_bits(sdk.import_transform(x, FS, misaligned), expected)
