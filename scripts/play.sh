#!/usr/bin/env bash
# Installs what is missing, builds, and plays the intro in a window. Where
# no window can open (no display, or none that answers) it records the
# intro to zedoriay.mp4 instead. Options are passed on to the program (see
# build/zedoriay --help).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
cd "$here/build"   # ZEDORI.MOD is read from the current directory
if ! why="$(./zedoriay --check-window 2>&1)"; then
  why="${why#zedoriay: }"
  echo "No window can open here (${why#cannot open a window: }): recording the intro to $here/zedoriay.mp4 instead." >&2
  exec ./zedoriay --record "$here/zedoriay.mp4" "$@"
fi
exec ./zedoriay "$@"
