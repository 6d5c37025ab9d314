#!/usr/bin/env bash
# Builds and runs the C++ tests with sanitizers (address, undefined behaviour and
# float-to-int overflow by default;
# SANITIZE=thread for ThreadSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZE="${SANITIZE:-address,undefined,float-cast-overflow}"
BUILD_DIR="${BUILD_DIR:-build-san-${SANITIZE//,/-}}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDK_BUILD_TESTS=ON \
    -DSDK_BUILD_MODULE=OFF -DSDK_SANITIZE="$SANITIZE" \
    -DPython_EXECUTABLE="$(command -v "${PYTHON:-python3}")" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
