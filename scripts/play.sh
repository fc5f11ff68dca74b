#!/usr/bin/env bash
# Installs what is missing, builds, and plays the intro in a window. On a
# machine without a display it records the intro to zedoriay.mp4 instead.
# Options are passed on to the program (see build/zedoriay --help).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
cd "$here/build"   # ZEDORI.MOD is read from the current directory
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: recording the intro to $here/zedoriay.mp4 instead." >&2
  exec ./zedoriay --record "$here/zedoriay.mp4" "$@"
fi
exec ./zedoriay "$@"
