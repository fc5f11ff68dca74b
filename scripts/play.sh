#!/usr/bin/env bash
# Installs what playing needs (not the test tools), builds the program
# quietly into build/, and plays the intro in a window. Where no window
# can open (no display, or none that answers) it records the intro to
# zedoriay.mp4 instead. Options are passed on to the program (see
# build/zedoriay --help).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$here/build"
"$here/scripts/deps.sh" --play

# A new build folder leaves the tests and benchmarks out (scripts/test.sh
# adds them); one made before keeps its settings.
settings=()
[[ -f $build_dir/CMakeCache.txt ]] || settings=(-DZED_TESTS=OFF -DZED_BENCH=OFF)
log="$build_dir/play-build.log"
mkdir -p "$build_dir"
[[ -x $build_dir/zedoriay ]] || echo "Building zedoriay into build/ (the first build takes about 40 s on two cores)..." >&2
if ! BUILD_DIR="$build_dir" "$here/scripts/build.sh" "${settings[@]}" >"$log" 2>&1; then
  tail -30 "$log" >&2
  echo "play.sh: the build failed; the whole log is $log" >&2
  exit 1
fi

# The program finds its module beside itself, whatever the current folder.
if ! why="$("$build_dir/zedoriay" --check-window 2>&1)"; then
  why="${why#zedoriay: }"
  echo "No window can open here (${why#cannot open a window: }): recording the intro to $PWD/zedoriay.mp4 instead." >&2
  exec "$build_dir/zedoriay" --record zedoriay.mp4 "$@"
fi
exec "$build_dir/zedoriay" "$@"
