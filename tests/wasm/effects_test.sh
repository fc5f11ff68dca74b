#!/usr/bin/env bash
# Builds the effects' test suite (tests/effects_test.cpp) for WebAssembly
# with its 128-bit lanes, as the web build may target them, and runs it
# under Node.js: the light and ripple kernel tests then run on the baseline
# and on the simd128 path, against the same plain loops.
#
#   tests/wasm/effects_test.sh NATIVE_BUILD_DIR WORK_DIR
#
# NATIVE_BUILD_DIR holds the generated console font (generated/);
# GoogleTest is compiled from Debian's source of it (/usr/src/googletest).
set -euo pipefail
native="${1:?native build directory}"
work="${2:?work directory}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
gtest=/usr/src/googletest/googletest
# Debian's Emscripten finds its Node.js modules (acorn) here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# toml++ (header-only) through a folder that holds only its headers.
mkdir -p "$work/tomlplusplus"
ln -sfn /usr/include/toml++ "$work/tomlplusplus/toml++"
flags=(-O2 -msimd128 -std=c++20 -I"$here/src" -isystem "$work/tomlplusplus" -I"$gtest/include" -I"$gtest")

rm -rf "$work/obj"
mkdir -p "$work/obj"
sources=("$here"/src/core/*.cpp "$here"/src/display/*.cpp "$here"/src/text/*.cpp "$here"/src/effects/*.cpp
  "$here"/src/intro/*.cpp "$here"/src/greeting/*.cpp "$here/src/platform/headless/virtual_clock.cpp"
  "$native/generated/console_font.cpp"
  "$here/tests/effects_test.cpp" "$gtest/src/gtest-all.cc" "$gtest/src/gtest_main.cc")
printf '%s\n' "${sources[@]}" |
  xargs -P 4 -I{} sh -c 'emcc "$@" -c "{}" -o "'"$work"'/obj/$(echo "{}" | tr / _).o"' sh "${flags[@]}"
# The pictures are drawn as the web build draws them: no fused multiply-adds.
printf '%s\n' "$here"/src/art/*.cpp |
  xargs -P 4 -I{} sh -c 'emcc "$@" -c "{}" -o "'"$work"'/obj/$(echo "{}" | tr / _).o"' sh "${flags[@]}" -ffp-contract=off
emcc -O2 -msimd128 "$work"/obj/*.o -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -o "$work/effects_test.js"
node --no-experimental-fetch "$work/effects_test.js"
