#!/usr/bin/env bash
# Configures and builds into build/ (or the directory given as $BUILD_DIR).
# Extra CMake arguments may follow.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$here/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$build_dir" -DZED_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs"
