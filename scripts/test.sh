#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
# The tests and benchmarks, also in a build folder that scripts/play.sh
# made without them.
"$here/scripts/build.sh" -DZED_TESTS=ON -DZED_BENCH=ON
cd "$here/build"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
