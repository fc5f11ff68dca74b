#!/usr/bin/env bash
# Builds the intro as a web page into build-web/site/ and serves that
# folder on http://127.0.0.1:8070/ until interrupted.
#
#   scripts/web.sh [--build] [--port N]
#
#   --build    only build (the site is a folder of static files: put it on
#              any web server)
#   --port N   serve on port N instead of 8070
#
# It installs what is missing (Emscripten, Chromium for the tests, the
# Debian sources of libxmp and zlib: scripts/web-deps.sh), runs the native build for the
# generated font and module (scripts/build.sh, into build/ or
# $BUILD_DIR), compiles libxmp from its Debian source with emcc, then the
# program and its page.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build_only=0
port=8070
while (($# > 0)); do
  case "$1" in
    --build) build_only=1 ;;
    --port) port="${2:?--port needs a number}"; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

native="${BUILD_DIR:-$here/build}"
web="$here/build-web"
jobs="$(nproc 2>/dev/null || echo 2)"
((jobs > 6)) && jobs=6
# Debian's Emscripten finds its Node.js modules (acorn) here, whichever
# Node.js runs it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

bash "$here/scripts/deps.sh"
sources="$(bash "$here/scripts/web-deps.sh" "$web/src")"
xmp_src="$(awk '$1 == "libxmp" { print $2 }' <<<"$sources")"
zlib_src="$(awk '$1 == "zlib" { print $2 }' <<<"$sources")"

echo "== native build (generated sources and the module)" >&2
BUILD_DIR="$native" bash "$here/scripts/build.sh" >/dev/null

# libxmp, from its Debian source, unchanged; its makefiles build in the
# source tree, so they work on a copy. The page needs no unpacking of
# archives and no ProWizard conversions (formats of Amiga packers), and
# is smaller without them: its own options leave them out.
xmp="$web/libxmp"
xmp_options=(--host=wasm32-unknown-emscripten --disable-shared --enable-static --disable-depackers --disable-prowizard CFLAGS=-Oz)
if [[ ! -f $xmp/lib/libxmp.a || "$(cat "$xmp/zed-options" 2>/dev/null)" != "${xmp_options[*]}" ]]; then
  echo "== libxmp for the web (emcc)" >&2
  rm -rf "$xmp"
  cp -a "$xmp_src" "$xmp"
  (cd "$xmp" &&
    emconfigure ./configure "${xmp_options[@]}" >configure.log 2>&1 &&
    emmake make -j "$jobs" >make.log 2>&1) || {
    echo "web.sh: building libxmp failed; see $xmp/configure.log and $xmp/make.log" >&2
    exit 1
  }
  echo "${xmp_options[*]}" >"$xmp/zed-options"
fi

echo "== the program for the web (emcc)" >&2
emcmake cmake -S "$here/src/platform/web" -B "$web/obj" -DCMAKE_BUILD_TYPE=Release \
  -DZED_NATIVE_BUILD="$native" -DZED_XMP_DIR="$xmp" -DZED_ZLIB_SOURCE="$zlib_src" >/dev/null
cmake --build "$web/obj" -j "$jobs"

site="$web/site"
rm -rf "$site"
mkdir -p "$site"
cp "$here"/src/platform/web/site/* "$site/"
cp "$web/obj/zedoriay.js" "$web/obj/zedoriay.wasm" "$native/ZEDORI.MOD" "$site/"
# The picture a shared link shows: the name under the light, drawn by the
# native program.
(cd "$native" && ./zedoriay --headless --snapshot "2700:$site/preview.png" --quit-at 2701 >/dev/null)
# The whole player in one file.
python3 "$here/src/platform/web/one_file.py" "$site"
echo "site: $site" >&2
for f in "$site"/*; do
  printf '  %-18s %9d bytes, %8d with gzip -9\n' "$(basename "$f")" "$(wc -c <"$f")" "$(gzip -9 -c "$f" | wc -c)" >&2
done

((build_only)) && exit 0
echo "serving $site on http://127.0.0.1:$port/ (Ctrl+C stops)" >&2
cd "$site"
exec python3 -m http.server --bind 127.0.0.1 "$port"
