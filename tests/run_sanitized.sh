#!/usr/bin/env bash
# Builds and runs the C++ tests with sanitizers (address, undefined behaviour and
# float-to-int overflow by default; SANITIZE=thread for ThreadSanitizer). Then,
# except under ThreadSanitizer, builds the extension module with the same
# sanitizers and runs the Python tests against it, which checks the module's
# reading of NumPy arrays too. Arguments go to pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZE="${SANITIZE:-address,undefined,float-cast-overflow}"
BUILD_DIR="${BUILD_DIR:-build-san-${SANITIZE//,/-}}"
PYTHON="${PYTHON:-python3}"
WITH_MODULE=ON
[[ ",$SANITIZE," == *,thread,* ]] && WITH_MODULE=OFF
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDK_BUILD_TESTS=ON \
    -DSDK_BUILD_MODULE="$WITH_MODULE" -DSDK_SANITIZE="$SANITIZE" \
    -DPython_EXECUTABLE="$(command -v "$PYTHON")" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target core_tests
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
[[ "$WITH_MODULE" == ON ]] || exit 0

cmake --build "$BUILD_DIR" -j "$(nproc)" --target sdk_python3_module
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"  # absolute, for PYTHONPATH
# The interpreter is not instrumented, so the sanitizer runtimes must be loaded
# before it; child interpreters that tests start inherit them and the options.
# Leak checking is off, as CPython keeps objects alive until exit. Freed blocks
# wait in a quarantine of 64 MiB, not 256: a larger one stays resident and
# reads as growth in the tests that watch the peak memory for leaks.
# --capture=sys leaves file descriptor 2 alone, so a sanitizer report that
# aborts the run is printed rather than lost with pytest's captured output.
compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")"  # its runtimes
preload="$("$compiler" -print-file-name=libubsan.so)"
[[ ",$SANITIZE," != *,address,* ]] || preload="$("$compiler" -print-file-name=libasan.so) $preload"
LD_PRELOAD="$preload${LD_PRELOAD:+ $LD_PRELOAD}" \
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:quarantine_size_mb=64" \
    PYTHONPATH="$BUILD_DIR/python${PYTHONPATH:+:$PYTHONPATH}" \
    "$PYTHON" -m pytest tests/python -q --capture=sys "$@"
