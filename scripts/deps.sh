#!/usr/bin/env bash
# Installs what the build, the tests and the recorder need on Debian or
# Ubuntu (as root or through sudo); elsewhere it prints the package list.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libxmp-dev libpng-dev zlib1g-dev libisal-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev libopenmpt-dev nlohmann-json3-dev libtomlplusplus-dev
  console-setup-linux
  clang libclang-rt-14-dev
  xvfb xauth sox ffmpeg valgrind libx11-dev libxext-dev libxrender-dev libxtst-dev
  pulseaudio pulseaudio-utils libpulse-dev libasound2-dev
)

missing=()
if command -v dpkg-query >/dev/null 2>&1; then
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
else
  echo "This is not a Debian-based system. Install the equivalents of these packages:" >&2
  echo "  ${packages[*]}" >&2
  exit 1
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
  sudo_cmd=(sudo)
else
  echo "Missing packages; install them as root with:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
