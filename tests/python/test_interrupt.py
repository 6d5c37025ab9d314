"""eoi / uneoi, exercised in child processes so the test process keeps its handlers."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

PRELUDE = """
import os, signal, sys
import numpy as np
import sdk_python3_module as sdk
def ready():
    sys.stdout.write("ready\\n"); sys.stdout.flush()
"""


def wait_until_sleeping(pid, timeout=10.0):
    """Waits until the process sleeps (blocked in a system call)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if state == "S":
            return
        time.sleep(0.005)
    raise AssertionError("child never blocked")


def run_child(body, blocked=False, timeout=30):
    """Runs body in a child; once it prints "ready" (and, when blocked is set,
    sleeps in a system call), sends it SIGINT.
    Returns (returncode, stdout after "ready", stderr)."""
    code = PRELUDE + textwrap.dedent(body).strip() + "\n"
    child = subprocess.Popen(
        [sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    try:
        line = child.stdout.readline()
        assert line == "ready\n", (line, child.stderr.read())
        if blocked:
            wait_until_sleeping(child.pid)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=timeout)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    return child.returncode, out, err


# A blocking read that only an interrupt ends; reports how it ended. A handler
# installed with SA_RESTART would resume the read instead of interrupting it.
BLOCKING_READ = """
r, w = os.pipe()
try:
    ready()
    os.read(r, 1)
    print("read returned")
except KeyboardInterrupt:
    print("KeyboardInterrupt")
"""


def test_interrupt_after_eoi_exits_with_status_1():
    rc, out, err = run_child("sdk.eoi()\n" + BLOCKING_READ, blocked=True)
    assert (rc, out, err) == (1, "", "Caught signal 2\n")


def test_interrupt_during_a_long_processing_call():
    body = """
    x = np.random.default_rng(1).standard_normal(1 << 21).astype(np.float32)
    sdk.eoi()
    sdk.import_ola(x[:1000], 16000.0)
    ready()
    while True:
        sdk.import_ola(x, 16000.0)
    """
    rc, out, err = run_child(body)
    assert (rc, out, err) == (1, "", "Caught signal 2\n")


def test_eoi_then_uneoi_restores_the_interpreter_handler():
    body = (
        "before = signal.getsignal(signal.SIGINT)\n"
        "sdk.eoi(); sdk.uneoi()\n"
        "assert signal.getsignal(signal.SIGINT) is before\n"
    )
    # The restored handler still breaks a blocking system call.
    rc, out, err = run_child(body + BLOCKING_READ, blocked=True)
    assert (rc, out, err) == (0, "KeyboardInterrupt\n", "")


def test_eoi_twice_then_uneoi_once_restores_the_original():
    rc, out, err = run_child("sdk.eoi(); sdk.eoi(); sdk.uneoi()\n" + BLOCKING_READ, blocked=True)
    assert (rc, out, err) == (0, "KeyboardInterrupt\n", "")


def test_uneoi_without_eoi_does_nothing():
    rc, out, err = run_child("sdk.uneoi(); sdk.uneoi()\n" + BLOCKING_READ, blocked=True)
    assert (rc, out, err) == (0, "KeyboardInterrupt\n", "")
    # ... and eoi still arms afterwards.
    rc, out, err = run_child("sdk.uneoi(); sdk.eoi()\n" + BLOCKING_READ, blocked=True)
    assert (rc, out, err) == (1, "", "Caught signal 2\n")


def test_rearming_after_uneoi():
    rc, out, err = run_child("sdk.eoi(); sdk.uneoi(); sdk.eoi()\n" + BLOCKING_READ, blocked=True)
    assert (rc, out, err) == (1, "", "Caught signal 2\n")


@pytest.mark.parametrize("set_while_armed", [False, True])
def test_uneoi_restores_the_default_disposition(set_while_armed):
    body = """
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    sdk.eoi()
    if {armed}:
        signal.signal(signal.SIGINT, signal.SIG_IGN)  # replaces the armed handler
    sdk.uneoi()
    if not {armed}:
        assert signal.getsignal(signal.SIGINT) is signal.SIG_DFL
    ready()
    signal.pause()
    print("survived")
    """.format(armed=set_while_armed)
    rc, out, err = run_child(body, blocked=True)
    assert rc == -signal.SIGINT and out == "" and err == ""


def test_uneoi_restores_the_ignore_disposition():
    body = """
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    sdk.eoi(); sdk.uneoi()
    assert signal.getsignal(signal.SIGINT) is signal.SIG_IGN
    ready()
    # The interrupt is ignored: the wait runs out and the child carries on.
    import time
    time.sleep(1.0)
    print("survived")
    """
    rc, out, err = run_child(body, blocked=True)
    assert (rc, out, err) == (0, "survived\n", "")


def test_eoi_returns_none_without_output():
    code = PRELUDE + "assert sdk.eoi() is None and sdk.uneoi() is None\nprint('done')\n"
    child = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert (child.returncode, child.stdout, child.stderr) == (0, "done\n", "")
