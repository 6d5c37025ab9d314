"""Sizes set by options or the sample rate: refused beyond their bounds with a
ValueError naming the option and the bound, accepted at the bound itself."""
import re

import numpy as np
import pytest

import sdk_python3_module as sdk

FS = 16000.0

OLA_WINDOW = "winlen: the window must be at most 65536 samples."
OLA_HOP = "timestep: the hop must be at most 65536 samples."
OLA_RATE = "fs: the default window (10 ms) needs a sample rate of at most 6553600 Hz; give winlen and timestep."
OLA_FLUSH = "timestep: the hop is too short for the window (winlen^2 / timestep must not exceed 2^30 samples)."
OLA_HOP_RATE = "fs: the default hop (5 ms) needs a sample rate of at most 6553600 Hz; give timestep."
F0_WINDOW = OLA_WINDOW
F0_HOP = OLA_HOP
F0_RATE = "fs: the default window (40 ms) needs a sample rate of at most 1638400 Hz; give winlen and timestep."
F0_WORK = "timestep: the hop is too short for the window (winlen^2 / timestep must not exceed 2^26 samples)."
F0_WORK_DEFAULT_HOP = (
    "winlen: the window is too long for the default hop (winlen^2 / timestep must not exceed 2^26 samples); "
    "give timestep."
)
TR_RATE = "fs: the transform needs a sample rate between 1000 Hz and 768000 Hz."
TR_HOP = "timestep: the hop must be at most 8192 samples."
TR_INNER = "winlen_inner: the inner segment must be at most 16384 samples."
TR_RATIO = "psf_max: the pitch ratio limit must be at most 16."
TR_CURVE = "psfs: the pitch ratios must be at most 16."
TR_FRAME = (
    "psf_max: the frame for this pitch ratio limit would exceed 131072 samples; "
    "lower psf_max, winlen_inner or timestep."
)
TR_FLUSH = (
    "timestep: the hop is too short for the frame (frame^2 / hop must not exceed 2^26 samples); "
    "raise timestep or lower psf_max, psfs or winlen_inner."
)
TR_QUEUE = (
    "tsf: the time stretch needs a frame queue of more than 2^31 samples (8 GiB); "
    "split the input into shorter calls."
)


def ola(fs, **options):
    return sdk.import_ola(np.zeros(100, np.float32), fs, **options)


def f0(fs, **options):
    return sdk.import_estimation_f0(np.zeros(100, np.float32), fs, **options)


def f0_frames(fs, n, **options):
    return sdk.import_estimation_f0(np.zeros(n, np.float32), fs, **options)


def transform(fs, curves=None, **options):
    return sdk.import_transform(np.zeros(64, np.float32), fs, curves or {}, **options)


def ratio_curve(largest):
    return {"psfs_ts": np.array([0.0, 1.0], np.float32), "psfs_vs": np.array([1.0, largest], np.float32)}


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: ola(FS, winlen=2**16 + 1), OLA_WINDOW),
        (lambda: ola(FS, winlen=2**31 - 1), OLA_WINDOW),
        (lambda: ola(FS, winlen=2**24, timestep=2**23), OLA_WINDOW),
        (lambda: ola(FS, winlen=2**16, timestep=2**16 + 1), OLA_HOP),
        (lambda: ola(6553601.0), OLA_RATE),
        (lambda: ola(1e9), OLA_RATE),
        (lambda: ola(1e9, winlen=400), OLA_HOP_RATE),  # only the hop comes from fs
        (lambda: ola(FS, winlen=2**16, timestep=3), OLA_FLUSH),
        (lambda: f0(FS, winlen=2**16 + 1), F0_WINDOW),
        (lambda: f0(FS, winlen=2**26), F0_WINDOW),
        (lambda: f0(FS, timestep=2**16 + 1), F0_HOP),
        (lambda: f0(1638401.0), F0_RATE),
        (lambda: f0(1e9), F0_RATE),
        (lambda: f0(1638400.0, winlen=2**16, timestep=1), F0_WORK),  # 418 s per second of input before
        (lambda: f0(FS, winlen=8193, timestep=1), F0_WORK),
        (lambda: f0(FS, winlen=2**16, timestep=63), F0_WORK),
        (lambda: f0(800.0, winlen=2**16), F0_WORK_DEFAULT_HOP),  # default hop of 4 samples
        (lambda: transform(768001.0), TR_RATE),
        (lambda: transform(1e9, timestep=100, winlen_inner=400), TR_RATE),
        (lambda: transform(FS, timestep=8193), TR_HOP),
        (lambda: transform(FS, winlen_inner=16385), TR_INNER),
        (lambda: transform(FS, psf_max=1000), TR_RATIO),
        (lambda: transform(FS, psf_max=16.01), TR_RATIO),
        (lambda: transform(FS, ratio_curve(16.5)), TR_CURVE),  # psf_max taken from the curve
        (lambda: transform(FS, ratio_curve(20.0), psf_max=2), TR_CURVE),
        (lambda: transform(FS, winlen_inner=7872, psf_max=16), TR_FRAME),
        (lambda: transform(FS, timestep=1, psf_max=16), TR_FLUSH),
    ],
)
def test_sizes_beyond_the_bounds_are_refused(call, text):
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        call()


@pytest.mark.parametrize(
    "call, length",
    [
        (lambda: ola(FS, winlen=2**16, timestep=2**16), 100),
        (lambda: ola(FS, winlen=2**16, timestep=2**15, first_frame_at_t0=False), 100),
        (lambda: ola(6553600.0), 100),
        (lambda: ola(FS, winlen=2**16, timestep=4, first_frame_at_t0=False), 100),
        (lambda: ola(1e9, winlen=400, timestep=200), 100),
        (lambda: f0(FS, winlen=2**16), 0),  # no frame: 100 samples are less than a window
        (lambda: f0(FS, winlen=640, timestep=2**16), 0),
        (lambda: f0(1638400.0), 0),
        (lambda: f0_frames(FS, 2048, winlen=2048, timestep=1), 3 * 1024),
        (lambda: f0_frames(FS, 8292, winlen=8192, timestep=1, first_frame_at_t0=False), 3 * 101),  # 2^26
        (lambda: f0_frames(FS, 2**16 + 640, winlen=2**16, timestep=64, first_frame_at_t0=False), 3 * 11),  # 2^26
        (lambda: transform(768000.0)[0], 64),
        (lambda: transform(FS, timestep=8192, winlen_inner=16384)[0], 64),
        (lambda: transform(FS, psf_max=16, psf=16)[0], 64),
        (lambda: transform(FS, ratio_curve(16.0))[0], 64),
        (lambda: transform(FS, timestep=256, winlen_inner=7678, psf_max=16)[0], 64),  # the longest frame
    ],
)
def test_the_bounds_themselves_are_accepted(call, length):
    assert len(call()) == length


def test_a_long_lengthening_stretch_says_what_is_too_long():
    # 90 s made 100 times as long: a frame queue for 9000 s of output, about
    # 1 MB per second at 16 kHz, is beyond 2^31 samples.
    x = np.zeros(90 * 16000, np.float32)
    with pytest.raises(ValueError, match="^" + re.escape(TR_QUEUE) + "$"):
        sdk.import_transform(x, FS, {}, tsf=99)
    with pytest.raises(ValueError, match="^ts_bdm: "):
        sdk.import_transform(np.zeros(64, np.float32), FS, {}, tsf=1, ts_bdm=9000)


@pytest.mark.parametrize(
    "call, text",
    [
        # Defaulted lengths that do not fit name fs, and which default to replace.
        (lambda: ola(100.0), "fs: the default window (10 ms) needs a sample rate of at least 200 Hz; "
                             "give winlen and timestep."),
        (lambda: ola(100.0, timestep=1), "fs: the default window (10 ms) needs a sample rate of at least 200 Hz; "
                                         "give winlen."),
        (lambda: ola(100.0, winlen=10), "fs: the default hop (5 ms) needs a sample rate of at least 200 Hz; "
                                        "give timestep."),
        (lambda: ola(FS, winlen=40), "winlen: the window must be at least as long as the default hop (5 ms); "
                                     "give timestep."),
        (lambda: f0(3000000.0, winlen=1024), "fs: the default hop (5 ms) needs a sample rate of at most 1638400 Hz; "
                                             "give timestep."),
        (lambda: f0(3000000.0, timestep=1024), "fs: the default window (40 ms) needs a sample rate of at most "
                                               "1638400 Hz; give winlen."),
        (lambda: f0(200.0), "fs: the default window (40 ms) needs a sample rate of at least 225 Hz; "
                            "give winlen and timestep."),
        # A window given beside the defaulted hop: the text names the window.
        (lambda: sdk.import_transform(np.zeros(1000, np.float32), 1000.0, {}, winlen_inner=16384),
         "winlen_inner: the inner segment is too long for the default hop (5 ms): frame^2 / hop must not exceed "
         "2^26 samples; lower winlen_inner, psf_max or psfs, or give timestep."),
        # A queue duration says its bound.
        (lambda: transform(FS, tsf=1, ts_bdm=1e6), "ts_bdm: the duration is too long: it must be at most 2^22 hops "
                                                   "(20971.52 s at the default 5 ms hop)."),
    ],
)
def test_refusals_name_what_is_at_fault(call, text):
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        call()
