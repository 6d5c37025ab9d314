"""import_transform time stretch through the Python surface: curve times that
are refused, stretches too long to reserve or leaving no output and the
settings their texts name, the refill beside a curve, and where tone-burst
markers land with a tsfs curve beside "tsf"."""
import numpy as np
import pytest

import sdk_python3_module as sdk

FS = 16000.0


def f32(*values):
    return np.array(values, np.float32)


@pytest.fixture
def tone():
    t = np.arange(4000) / FS
    return (0.3 * np.sin(2 * np.pi * 140 * t)).astype(np.float32)


DECREASE = "_ts: the times must not decrease (equal neighbours make a step)."
NOT_FINITE = "_ts: the times must be finite numbers."


@pytest.mark.parametrize(
    "curves, text",
    [
        ({"tsfs_ts": f32(1.0, 0.5, 0.0), "tsfs_vs": f32(0.0, 1.0, 0.0)}, "tsfs" + DECREASE),
        ({"tsfs_ts": f32(0.0, -100.0), "tsfs_vs": f32(0.0, 1.0)}, "tsfs" + DECREASE),
        ({"psfs_ts": f32(0.0, 1.0, 0.5), "psfs_vs": f32(1.0, 1.2, 1.1)}, "psfs" + DECREASE),
        ({"set_f0s_ts": f32(0.2, 0.1), "set_f0s_vs": f32(100.0, 120.0)}, "set_f0s" + DECREASE),
        ({"tsfs_ts": f32(np.nan), "tsfs_vs": f32(1.0)}, "tsfs" + NOT_FINITE),
        ({"tsfs_ts": f32(0.0, np.inf), "tsfs_vs": f32(1.0, 1.0)}, "tsfs" + NOT_FINITE),
        ({"psfs_ts": f32(-np.inf, 0.0), "psfs_vs": f32(1.0, 1.0)}, "psfs" + NOT_FINITE),
        ({"set_f0s_ts": f32(0.0, np.nan), "set_f0s_vs": f32(100.0, 120.0)}, "set_f0s" + NOT_FINITE),
        # Beside a tsfs curve the psfs times are not used, but they are checked.
        ({"tsfs_ts": f32(0.0, 1.0), "tsfs_vs": f32(0.5, 0.0), "psfs_ts": f32(1.0, 0.0), "psfs_vs": f32(1.0, 1.2)},
         "psfs" + DECREASE),
    ],
)
def test_curve_times_that_go_back_or_are_not_finite_are_refused(tone, curves, text):
    with pytest.raises(ValueError) as error:
        sdk.import_transform(tone, FS, curves)
    assert str(error.value) == text


def test_equal_neighbouring_times_write_a_step(tone):
    # Rate 1/2 up to 0.1 s, then rate 1: 0.2 s of output, then 0.15 s.
    y, _ = sdk.import_transform(tone, FS, {"tsfs_ts": f32(0.0, 0.1, 0.1), "tsfs_vs": f32(1.0, 1.0, 0.0)})
    assert len(y) == 5600


NO_OUTPUT = "tsfs: the curve leaves no output: its map sends the input's end to or before output time 0."
NO_SPEED_UP_OUTPUT = "tsf: the speed-up leaves no output: it shortens the input to less than one sample."
QUEUE_HOPS = "a frame queue of more than 2^22 hops (20971.52 s at the default 5 ms hop)"
QUEUE_SAMPLES = "a frame queue of more than 2^31 samples (8 GiB)"
RESERVATION = "more than 2^31 samples (8 GiB) for its output, padding and frame queue"


@pytest.mark.parametrize(
    "seconds, curves, options, text",
    [
        # The queue's sizes derived from tsf name tsf (ts_bdi and ts_bdm were
        # not given).
        (1.0, {}, {"tsf": 1e5}, f"tsf: the time stretch needs {QUEUE_HOPS}; split the input into shorter calls."),
        (300.0, {}, {"tsf": 99}, f"tsf: the time stretch needs {QUEUE_HOPS}; split the input into shorter calls."),
        (1.0, {}, {"tsf": 2e4}, f"tsf: the time stretch needs {QUEUE_SAMPLES}; split the input into shorter calls."),
        # Given, they name themselves.
        (1.0, {}, {"tsf": 1, "ts_bdm": 9000}, "ts_bdm: the queue room is too long: the frame queue would exceed "
                                              "2^31 samples (8 GiB)."),
        # A backlog given beyond the stretch's own sets the slow-down's
        # default room, which splitting the input cannot shorten: named.
        (0.01, {}, {"tsf": 1, "ts_bdi": 20971.52},
         f"ts_bdi: the backlog is too long: with it the time stretch needs {QUEUE_HOPS}; lower ts_bdi."),
        (1.0, {}, {"tsf": 1, "ts_bdi": 9000},
         f"ts_bdi: the backlog is too long: with it the time stretch needs {QUEUE_SAMPLES}; lower ts_bdi."),
        # A constant speed-up that shortens the input to less than a sample.
        (1.0, {}, {"tsf": -1e6}, NO_SPEED_UP_OUTPUT),
        (1.0, {}, {"tsf": -16000}, NO_SPEED_UP_OUTPUT),
        (1.0, {"tsfs_ts": f32(0.0), "tsfs_vs": f32(0.0)}, {"tsf": -1e6}, NO_SPEED_UP_OUTPUT),
        # Curves whose map sends the input's end before output time 0.
        (1.0, {"tsfs_ts": f32(-2.0, 0.0), "tsfs_vs": f32(3.0, 0.0)}, {}, NO_OUTPUT),
        (1.0, {"tsfs_ts": f32(-2.0, 0.0), "tsfs_vs": f32(3.0, 0.0)}, {"ts_bdm": 1}, NO_OUTPUT),
        (1.0, {"tsfs_ts": f32(-2.0, 0.0), "tsfs_vs": f32(0.0, -3.0)}, {}, NO_OUTPUT),
        # 64 samples and one tsfs point at 1e5 s: 1.6e9 samples of output and
        # as many of zero padding. The curve's extent, not the input, makes
        # the output that long.
        (64 / FS, {"tsfs_ts": f32(1e5), "tsfs_vs": f32(0.0)}, {},
         f"tsfs: the curve reaches past the input's end and needs {RESERVATION}; end the curve nearer the input's "
         "end: splitting the input does not shorten the curve."),
    ],
)
def test_a_stretch_too_long_or_leaving_no_output_names_its_setting(seconds, curves, options, text):
    x = np.zeros(int(round(seconds * FS)), np.float32)
    with pytest.raises(ValueError) as error:
        sdk.import_transform(x, FS, curves, **options)
    assert str(error.value) == text


@pytest.mark.parametrize("tsf, samples, length", [(-15999, 16000, 1), (-1e6, 0, 0), (-1, 16000, 8000)])
def test_a_speed_up_keeps_what_is_left_of_the_input(tsf, samples, length):
    # At most a sample of output, and an empty input stays empty.
    y, score = sdk.import_transform(np.zeros(samples, np.float32), FS, {}, tsf=tsf)
    assert len(y) == length and score == -1.0


def test_refill_beside_a_map_with_a_huge_increment_builds_the_backlog_and_stops():
    # 1 s of a 150 Hz sine, a curve from 0 (where the refill acts) to 1: every
    # increment that reaches the backlog of ts_bdt = 1 s in one call gives the
    # same output, held back by that backlog and no further, in bounded work
    # per call.
    x = (0.3 * np.sin(2 * np.pi * 150 * np.arange(int(FS)) / FS)).astype(np.float32)
    curves = {"tsfs_ts": f32(0.0, 1.0), "tsfs_vs": f32(0.0, 1.0)}
    outputs = [sdk.import_transform(x, FS, curves, ts_bdt=1, ts_ffb=v)[0] for v in (1000, 4e6, 2 ** 22)]
    assert len(outputs[0]) == 21334
    for y in outputs[1:]:
        np.testing.assert_array_equal(y, outputs[0])


def bursts(seconds, every=0.2):
    """Low noise with a 40 ms 1 kHz burst (5 ms ramps) centred every `every` s from 0.1 s."""
    x = 0.001 * np.random.default_rng(7).standard_normal(int(seconds * FS))
    t = np.arange(int(0.04 * FS)) / FS
    burst = 0.5 * np.minimum(1.0, np.minimum(t, t[::-1]) / 0.005) * np.sin(2 * np.pi * 1000 * t)
    centres = np.arange(0.1, seconds - 0.05, every)
    for c in centres:
        start = int(round(c * FS)) - len(burst) // 2
        x[start:start + len(burst)] += burst
    return x.astype(np.float32), centres


def rms(y, half=40):
    c = np.concatenate([[0.0], np.cumsum(np.asarray(y, np.float64) ** 2)])
    i = np.arange(len(y))
    return np.sqrt((c[np.minimum(i + half, len(y))] - c[np.maximum(i - half, 0)]) / (2 * half))


@pytest.mark.parametrize(
    "curves, tsf, output_time",
    [
        # A curve at 0 over the 2 s input, "tsf" 1: twice as long throughout.
        ({"tsfs_ts": f32(0.0, 2.0), "tsfs_vs": f32(0.0, 0.0)}, 1.0, lambda u: 2.0 * u),
        # A curve at 1 (rate 1/2), "tsf" -0.5 (rate 1.5): rate 3/4.
        ({"tsfs_ts": f32(0.0), "tsfs_vs": f32(1.0)}, -0.5, lambda u: u / 0.75),
        # A ramp from 0 to 1 over 2 s: the rate falls from 1 to 1/2 over 8/3 s
        # of output, u = tau - 3 tau^2 / 32 seconds of input after tau; "tsf"
        # -0.5 makes everything 1.5 times faster.
        ({"tsfs_ts": f32(0.0, 2.0), "tsfs_vs": f32(0.0, 1.0)}, -0.5,
         lambda u: 16 / 3 * (1 - np.sqrt(1 - 3 * u / 8)) / 1.5),
    ],
)
def test_tsf_beside_a_curve_fills_the_output_with_every_marker_in_place(curves, tsf, output_time):
    x, centres = bursts(2.0)
    y, _ = sdk.import_transform(x, FS, curves, tsf=tsf)
    assert abs(len(y) - output_time(2.0) * FS) <= 2
    level = rms(x)[np.round(centres * FS).astype(int)]
    e = rms(y)
    for c, lev in zip(centres, level):
        at = int(round(output_time(c) * FS))
        window = e[at - 800:at + 800]
        assert 0.7 * lev < window.max() < 1.3 * lev, c
        part = np.flatnonzero(window >= 0.5 * window.max())
        centre = at - 800 + np.average(part, weights=window[part])
        assert abs(centre - at) <= 0.012 * FS, c
