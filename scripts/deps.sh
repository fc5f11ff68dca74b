#!/usr/bin/env bash
# Installs what the build, the tests and the recorder need on Debian or
# Ubuntu (as root or through sudo); elsewhere it prints the package list.
#   scripts/deps.sh          everything: the build, the tests, the tools they use
#   scripts/deps.sh --play   only what building and playing the program needs
set -euo pipefail

# The program: its build and the libraries it plays and records with.
play_packages=(
  build-essential cmake pkg-config console-setup-linux
  libsdl2-dev libxmp-dev libpng-dev zlib1g-dev libtomlplusplus-dev libisal-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libpulse-dev libasound2-dev libx11-dev libxext-dev libxrender-dev
)
# The tests, the benchmarks, the fuzzer and the servers and tools the tests
# start or ask.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libopenmpt-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  xvfb xauth sox ffmpeg valgrind libxtst-dev
  pulseaudio pulseaudio-utils
  desktop-file-utils appstream man-db file
)
packages=("${play_packages[@]}")
[[ ${1:-} == --play ]] || packages+=("${test_packages[@]}")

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

echo "Installing ${#missing[@]} packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
if [[ ${1:-} == --play ]]; then
  # A person waits for this one: a line for each package set up, counted
  # against the number apt installs with its dependencies.
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" 2>&1 |
    awk '/newly installed/ { total = $3; print "  " total " packages with their dependencies; downloading" > "/dev/stderr" }
         /^Setting up / { n++; printf "  [%d/%s] %s\n", n, total, $3 > "/dev/stderr"; fflush("/dev/stderr") }
         /^E: / { print > "/dev/stderr" }' || true
  # The pipe hides apt's own exit status: what is still missing says it.
  for p in "${missing[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      { echo "deps.sh: $p could not be installed" >&2; exit 1; }
  done
else
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
