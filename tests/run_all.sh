#!/usr/bin/env bash
# Builds the core library, the extension and the C++ tests, then runs the C++
# tests (CTest) and the Python tests (pytest) against the fresh build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
PYTHON="${PYTHON:-python3}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDK_BUILD_TESTS=ON \
    -DPython_EXECUTABLE="$(command -v "$PYTHON")" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"  # absolute, for PYTHONPATH
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
PYTHONPATH="$BUILD_DIR/python${PYTHONPATH:+:$PYTHONPATH}" "$PYTHON" -m pytest tests/python -q "$@"
