#!/usr/bin/env bash
# The pictures are the same bytes in the browser as on the desktop: the
# six pictures of a few greetings, drawn by the native build's art library
# and by the art sources compiled as the web build compiles them, are
# compared file by file.
#
#   tests/wasm/pictures_test.sh NATIVE_BUILD_DIR WORK_DIR
set -euo pipefail
native="${1:?native build directory}"
work="${2:?work directory}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

rm -rf "$work"
mkdir -p "$work/native" "$work/wasm"
c++ -std=c++20 -O2 -I"$here/src" "$here/tests/wasm/draw_pictures.cpp" "$native/src/libzed_art.a" -o "$work/draw_native"
"$work/draw_native" "$work/native"
emcc -std=c++20 -Oz -msimd128 -ffp-contract=off -I"$here/src" "$here/tests/wasm/draw_pictures.cpp" "$here"/src/art/*.cpp \
  -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -o "$work/draw_wasm.js"
node --no-experimental-fetch "$work/draw_wasm.js" "$work/wasm"
count=$(find "$work/native" -name '*.bmp' | wc -l)
((count > 0)) || { echo "no pictures drawn" >&2; exit 1; }
diff -r "$work/native" "$work/wasm"
echo "$count pictures, the same bytes natively and as WebAssembly"
