#!/usr/bin/env bash
# Installs what the web build and its browser tests need on Debian (as
# root or through sudo): Emscripten, Node.js's acorn for it, Chromium, and
# the Debian source packages of the libraries the web build compiles
# (libxmp and zlib, the versions the desktop build links), unpacked into
# the directory given as $1 and checked against the checksums of their
# .dsc by dpkg-source. Prints "NAME DIR" for each source, one a line.
set -euo pipefail
src_parent="${1:?usage: web-deps.sh DIR}"
# The development package whose library the web build compiles from source.
libraries=(libxmp-dev zlib1g-dev)

packages=(emscripten node-acorn chromium dpkg-dev nodejs npm)
missing=()
for p in "${packages[@]}"; do
  # Node.js from another archive counts as present when node and npm run.
  if [[ $p == nodejs || $p == npm ]] && command -v "$( [[ $p == nodejs ]] && echo node || echo npm)" >/dev/null; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd=(sudo); else
    echo "web-deps: run as root, or install: ${missing[*]} and a deb-src entry" >&2
    exit 1
  fi
fi

# apt's lock may be held by another install; wait for it rather than fail.
apt_get() {
  local tries=0
  until "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@"; do
    tries=$((tries + 1))
    ((tries < 5)) || return 1
    sleep 15
  done
}

# A deb-src entry for the archives the machine already uses, in a file of
# its own beside theirs.
sources_added=0
deb_sources=/etc/apt/sources.list.d/debian.sources
src_sources=/etc/apt/sources.list.d/debian-src.sources
if [[ -f $deb_sources && ! -f $src_sources ]]; then
  sed -e 's/^Types:.*$/Types: deb-src/' "$deb_sources" | "${sudo_cmd[@]}" tee "$src_sources" >/dev/null
  sources_added=1
elif [[ ! -f $deb_sources ]] && ! grep -rqs '^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zedoriay-src.list >/dev/null
    sources_added=1
  fi
fi

if ((${#missing[@]} > 0 || sources_added)); then
  apt_get update -qq
fi
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}" >&2
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Each library's source, of the version the desktop build links; the
# upstream version without epoch and Debian revision names its folder.
for dev in "${libraries[@]}"; do
  version="$(dpkg-query -W -f='${Version}' "$dev")"
  source="$(dpkg-query -W -f='${source:Package}' "$dev")"
  upstream="${version#*:}"
  upstream="${upstream%-*}"
  dir="$src_parent/$source-$upstream"
  if [[ ! -d $dir ]]; then
    mkdir -p "$src_parent"
    log="$src_parent/apt-source-$source.log"
    if ! (cd "$src_parent" && apt-get source -qq "$source=$version" >/dev/null 2>"$log"); then
      # The index may predate the deb-src entry.
      apt_get update -qq
      (cd "$src_parent" && apt-get source -qq "$source=$version" >/dev/null 2>"$log") || {
        cat "$log" >&2
        exit 1
      }
    fi
  fi
  echo "$source $dir"
done
