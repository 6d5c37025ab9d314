import ctypes
import json
import math
import subprocess
import sys
import sysconfig
import textwrap

import numpy as np
import pytest

import sdk_python3_module as sdk

CREATION_ORDER = [
    "import_version", "eoi", "uneoi", "import_info_str", "float32", "float64",
    "db2lin", "lin2db", "import_transform", "import_ola", "import_estimation_f0",
]
THIS_MODULE_NAMES = CREATION_ORDER[:8] + ["import_ola"]

IPP_REFERENCE = "ippCore 2021.12.0 (r0x9b172c15)"
ARCH_REFERENCE = "cpython-39-x86_64-linux-gnu"

libm = ctypes.CDLL(None)
libm.powf.restype = ctypes.c_float
libm.powf.argtypes = [ctypes.c_float, ctypes.c_float]
libm.log10f.restype = ctypes.c_float
libm.log10f.argtypes = [ctypes.c_float]


def f32(x):
    return float(np.float32(x))


def db2lin_reference(x):
    return float(libm.powf(10.0, f32(np.float32(0.05) * np.float32(x))))


def lin2db_reference(x):
    return f32(np.float32(20.0) * np.float32(libm.log10f(abs(f32(x)))))


def test_public_names_in_creation_order():
    public = [name for name in vars(sdk) if not name.startswith("_")]
    assert set(THIS_MODULE_NAMES) <= set(public)
    assert public == [name for name in CREATION_ORDER if name in public]


def test_failure_while_creating_the_names_is_an_import_error():
    # A sub-module entry already in sys.modules whose docstring cannot be set.
    code = """
import sys, types
class Refusing(types.ModuleType):
    def __setattr__(self, key, value):
        raise RuntimeError("refused " + key)
sys.modules["sdk_python3_module.float32"] = Refusing("stand-in")
try:
    import sdk_python3_module
except ImportError as e:
    assert "RuntimeError: refused __doc__" in str(e), str(e)
    assert "sdk_python3_module" not in sys.modules
    print("ImportError")
"""
    child = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert (child.returncode, child.stdout, child.stderr) == (0, "ImportError\n", "")


def test_import_version():
    assert sdk.import_version == "0.10.1"
    assert type(sdk.import_version) is str


def ipp_text():
    single = json.loads(sdk.import_info_str)["tarnwell"]["implementations"]["IPP_SINGLE"]
    prefix, suffix = "Intel IPP ", " (precision 32b)"
    assert single.startswith(prefix) and single.endswith(suffix)
    return single[len(prefix):-len(suffix)]


def expected_info_text(ipp, arch):
    single = f"Intel IPP {ipp} (precision 32b)"
    double = f"Intel IPP {ipp} (precision 64b)"
    six, eight = " " * 6, " " * 8
    return (
        '{"tarnwell":{' + six + '"version": "b50069",\n'
        + six + '"license": "GPL not enforced",\n'
        + six + '"plan_access": "protected",\n'
        + six + '"implementations": {\n'
        + eight + f'"IPP_SINGLE": "{single}",\n'
        + eight + f'"IPP_DOUBLE": "{double}",\n'
        + eight + '"eol": "eol"\n'
        + six + "},\n"
        + six + '"precisions": [\n'
        + eight + '"single",\n' + eight + '"double",\n' + eight + '"eol"\n'
        + six + "],\n"
        + six + f'"default_FFTPlanSingle": "{single}",\n'
        + six + f'"default_FFTPlanDouble": "{double}",\n'
        + six + f'"default_FFTPlan": "{single}",\n'
        + six + '"default_precision": "single"\n'
        + '},"ssl": {"version":"OpenSSL 3.4.1 11 Feb 2025"},'
        + f'"build_arch":"{arch}","version":"0.10.1"}}'
    )


def test_info_text_is_json_with_keys_in_order():
    text = sdk.import_info_str
    info = json.loads(text)
    assert list(info) == ["tarnwell", "ssl", "build_arch", "version"]
    assert list(info["tarnwell"]) == [
        "version", "license", "plan_access", "implementations", "precisions",
        "default_FFTPlanSingle", "default_FFTPlanDouble", "default_FFTPlan", "default_precision",
    ]
    assert list(info["tarnwell"]["implementations"]) == ["IPP_SINGLE", "IPP_DOUBLE", "eol"]
    assert info["tarnwell"]["precisions"] == ["single", "double", "eol"]
    assert info["ssl"] == {"version": "OpenSSL 3.4.1 11 Feb 2025"}
    assert info["build_arch"] == sysconfig.get_config_var("SOABI")
    assert info["version"] == "0.10.1"
    assert len(text.split("\n")) == 18
    assert not text.endswith("\n")
    assert text.endswith('"version":"0.10.1"}')


def test_info_text_piece_by_piece():
    ipp = ipp_text()
    assert ipp.startswith("ippCore ") or ipp.startswith("ipp")
    assert '"' not in ipp and "\\" not in ipp
    text = sdk.import_info_str
    assert text == expected_info_text(ipp, sysconfig.get_config_var("SOABI"))
    # With IPP 2021.12's texts and the CPython 3.9 tag the text has 832 characters.
    assert len(expected_info_text(IPP_REFERENCE, ARCH_REFERENCE)) == 832
    info = json.loads(text)["tarnwell"]
    assert info["implementations"]["IPP_DOUBLE"] == f"Intel IPP {ipp} (precision 64b)"
    assert info["default_FFTPlan"] == info["default_FFTPlanSingle"] == info["implementations"]["IPP_SINGLE"]


@pytest.mark.parametrize(
    "name, size, eps, fmin, fmax",
    [
        ("float32", 4, 2.0**-23, 2.0**-126, (2 - 2.0**-23) * 2.0**127),
        ("float64", 8, 2.0**-52, 2.0**-1022, (2 - 2.0**-52) * 2.0**1023),
    ],
)
def test_float_submodules(name, size, eps, fmin, fmax):
    sub = getattr(sdk, name)
    assert sub.__name__ == f"sdk_python3_module.{name}"
    assert sys.modules[f"sdk_python3_module.{name}"] is sub
    assert sub.__doc__ == f"This is {name} sub-module."
    public = [k for k in vars(sub) if not k.startswith("_")]
    assert public == ["size", "eps", "min", "max"]
    assert type(sub.size) is int and sub.size == size
    for value, expected in ((sub.eps, eps), (sub.min, fmin), (sub.max, fmax)):
        assert type(value) is float and value == expected
    info = np.finfo(np.dtype(name))
    assert (sub.eps, sub.min, sub.max) == (float(info.eps), float(info.tiny), float(info.max))


def test_float_constants_as_published():
    assert sdk.float32.min == 1.1754943508222875e-38
    assert sdk.float32.max == 3.4028234663852886e38
    assert sdk.float64.max == 1.7976931348623157e308


@pytest.mark.parametrize(
    "x, expected",
    [
        (0.0, 1.0),
        (20.0, 10.0),
        (-20.0, 0.10000000149011612),
        (-6.0, db2lin_reference(-6.0)),
        (1000.0, math.inf),
        (-1000.0, 0.0),
        (20, 10.0),  # an int is converted
        (True, db2lin_reference(1.0)),
    ],
)
def test_db2lin(x, expected):
    y = sdk.db2lin(x)
    assert type(y) is float
    assert y == expected


@pytest.mark.parametrize(
    "x, expected",
    [(10.0, 20.0), (-10.0, 20.0), (1.0, 0.0), (0.0, -math.inf), (-10, 20.0), (np.float64(100.0), 40.0)],
)
def test_lin2db(x, expected):
    y = sdk.lin2db(x)
    assert type(y) is float
    assert y == expected


@pytest.mark.parametrize("x", [0.1234567891234, -3.3, 3.3, 1e-30, 7.77e5, -123.456])
def test_single_precision_arithmetic(x):
    assert sdk.db2lin(x) == db2lin_reference(x)
    assert sdk.lin2db(x) == lin2db_reference(x)
    assert sdk.db2lin(x) == f32(sdk.db2lin(x))


def test_nan_passes_through():
    assert math.isnan(sdk.lin2db(math.nan)) and math.isnan(sdk.db2lin(math.nan))


OLA_RESULT = "numpy.ndarray[dtype=float32, writable=False]"


@pytest.mark.parametrize(
    "name, signature, arguments, mentions",
    [
        ("import_ola", f"(arg0: ndarray[], arg1: float, /, **kwargs) -> {OLA_RESULT}",
         ["samples (", "fs (", "options"], ["read-only float32", "Options: see the README."]),
        ("import_estimation_f0", f"(arg0: ndarray[], arg1: float, /, **kwargs) -> {OLA_RESULT}",
         ["samples (", "fs (", "options"], ["F0 in Hz", "voicing", "Options: see the README."]),
        ("import_transform", "(arg0: ndarray[], arg1: float, arg2: dict, /, **kwargs) -> object",
         ["samples (", "fs (", "curves (", "options"], ["[signal, score]", "Options: see the README."]),
        ("db2lin", "(arg: float, /) -> float", ["x ("], ["dB", "README"]),
        ("lin2db", "(arg: float, /) -> float", ["x ("], ["dB", "README"]),
        ("eoi", "() -> None", [], ["SIGINT", "No arguments", "README"]),
        ("uneoi", "() -> None", [], ["SIGINT", "No arguments", "README"]),
    ],
)
def test_docstrings(name, signature, arguments, mentions):
    # The signature line stays as registered (positional-only, no new
    # parameter); the text under it names the arguments in call order.
    first, blank, *body = getattr(sdk, name).__doc__.splitlines()
    assert first == name + signature and blank == ""
    text = " ".join(body)
    positions = [text.find(argument) for argument in arguments]
    assert -1 not in positions and positions == sorted(positions), (arguments, text)
    for words in mentions:
        assert words in text


def test_module_docstring_lists_the_functions():
    doc = sdk.__doc__
    for name in ("import_ola", "import_estimation_f0", "import_transform", "db2lin", "lin2db", "eoi", "uneoi"):
        assert name + "(" in doc
    assert "see the README" in doc


@pytest.mark.parametrize(
    "call",
    [
        lambda: sdk.db2lin(x=1.0),
        lambda: sdk.db2lin(1.0, 2.0),
        lambda: sdk.db2lin(),
        lambda: sdk.db2lin("1"),
        lambda: sdk.db2lin(None),
        lambda: sdk.lin2db(x=1.0),
        lambda: sdk.lin2db(1.0, 2.0),
        lambda: sdk.eoi(1),
        lambda: sdk.eoi(handler=None),
        lambda: sdk.uneoi(0),
        lambda: sdk.uneoi(x=0),
    ],
)
def test_wrong_arguments_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_failure_while_creating_the_names_is_an_import_error():
    # A child process whose float32 sub-module refuses its attributes, so that
    # the module body fails with a Python error half-way through.
    code = textwrap.dedent(
        """
        import sys, types
        class Locked(types.ModuleType):
            def __setattr__(self, key, value):
                if key == "size":
                    raise RuntimeError("size refused")
                super().__setattr__(key, value)
        sys.modules["sdk_python3_module.float32"] = Locked("sdk_python3_module.float32")
        try:
            import sdk_python3_module
        except Exception as e:
            print(type(e).__name__)
            print("size refused" in str(e))
        print("sdk_python3_module" in sys.modules)
        """
    )
    child = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split() == ["ImportError", "True", "False"]
