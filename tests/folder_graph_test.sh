#!/usr/bin/env bash
# The folder check against small trees that break it, one way each: it
# must fail and name the include or folder at fault.
set -uo pipefail
check="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# case NAME EXPECTED-MESSAGE FILE:INCLUDE...
case_of() {
  local name="$1" expected="$2"
  shift 2
  local tree="$scratch/$name"
  for pair in "$@"; do
    local file="${pair%%:*}" included="${pair#*:}"
    mkdir -p "$tree/$(dirname "$file")"
    if [[ -n "$included" ]]; then echo "#include \"$included\"" >>"$tree/$file"; else : >>"$tree/$file"; fi
  done
  local out
  out=$(bash "$check" "$tree" 2>&1)
  local code=$?
  if [[ -z "$expected" ]]; then
    ((code == 0)) || { echo "FAIL $name: refused a good tree: $out"; failed=1; }
  elif ((code == 0)) || [[ "$out" != *"$expected"* ]]; then
    echo "FAIL $name: exit $code, said: $out"
    failed=1
  fi
}

case_of upward "display/video.hpp includes intro/" display/video.hpp:intro/timeline.hpp intro/timeline.hpp:core/a.hpp core/a.hpp:
case_of sideways "effects/light.cpp includes text/" effects/light.cpp:text/glyph.hpp text/glyph.hpp:
case_of art_above_display "art/canvas.cpp includes display/" art/canvas.cpp:display/dac.hpp display/dac.hpp:
case_of unknown_folder "src/widgets has no layer" widgets/w.cpp:core/a.hpp core/a.hpp:
case_of host_loop "include loop between folders" platform/a/x.cpp:platform/b/y.hpp platform/b/y.hpp:platform/a/z.hpp platform/a/z.hpp:
case_of layered "" app/main.cpp:platform/desktop/w.hpp platform/desktop/w.hpp:intro/t.hpp intro/t.hpp:greeting/g.hpp \
  greeting/g.hpp:art/p.hpp art/p.hpp:core/c.hpp intro/m.hpp:sound/card.hpp sound/card.hpp:core/c.hpp \
  display/d.hpp:art/p.hpp core/c.hpp:
((failed == 0)) && echo "every broken tree refused, the layered one accepted"
exit "$failed"
