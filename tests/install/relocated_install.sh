#!/usr/bin/env bash
# `cmake --install` into a prefix: every file where a desktop expects it,
# the desktop entry and the metadata valid, the manual page readable; then
# the whole tree moved elsewhere, where the program, run from an empty
# folder, still plays the module of its own tree.
#   relocated_install.sh BUILD_DIR
set -euo pipefail
build_dir="$(cd "${1:?usage: relocated_install.sh BUILD_DIR}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/zedoriay-install-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$work/first" >/dev/null
for f in bin/zedoriay share/zedoriay/ZEDORI.MOD share/zedoriay/zedoriay.png \
  share/applications/zedoriay.desktop share/metainfo/local.zedoriay.zedoriay.metainfo.xml \
  share/man/man6/zedoriay.6 share/doc/zedoriay/README.md share/doc/zedoriay/docs/screenshots/light.png \
  share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/zedoriay.png; do
  [[ -f $work/first/$f ]] || fail "$f is not installed"
done
if [[ -d $(dirname "$0")/../../examples ]]; then
  [[ -d $work/first/share/zedoriay/examples ]] || fail "the example greetings are not installed"
fi
file "$work/first/share/icons/hicolor/48x48/apps/zedoriay.png" | grep -q "48 x 48" || fail "the 48 px icon is not 48 x 48"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$work/first/share/applications/zedoriay.desktop"; fi
if command -v appstreamcli >/dev/null; then appstreamcli validate --no-net --explain "$work"/first/share/metainfo/*.xml >/dev/null; fi
if command -v man >/dev/null; then
  warnings="$(MANWIDTH=80 man --warnings -l "$work/first/share/man/man6/zedoriay.6" 2>&1 >/dev/null)"
  [[ -z $warnings ]] || fail "man warns: $warnings"
fi

mv "$work/first" "$work/moved"
mkdir "$work/empty"
out="$(cd "$work/empty" && "$work/moved/bin/zedoriay" --headless --quit-at 300 2>&1)" || fail "the moved program failed: $out"
[[ -z $out ]] || fail "the moved program said: $out"
# The examples of the moved tree, by their names alone.
for name in english english.toml; do
  if [[ -f $work/moved/share/zedoriay/examples/english.toml ]]; then
    (cd "$work/empty" && "$work/moved/bin/zedoriay" --greeting "$name" --dump-greeting >/dev/null) ||
      fail "--greeting $name did not find the installed example"
  fi
done
# It was the moved tree's module: made unplayable, the intro says so.
rm "$work/moved/share/zedoriay/ZEDORI.MOD"
mkdir "$work/moved/share/zedoriay/ZEDORI.MOD"
err="$(cd "$work/empty" && "$work/moved/bin/zedoriay" --headless 2>&1 >/dev/null)"
[[ $err == "zedoriay: $work/moved/share/zedoriay/ZEDORI.MOD: Is a directory" ]] || fail "unexpected: $err"
[[ -z "$(ls -A "$work/empty")" ]] || fail "the runs left files in their folder"
echo "1 passed, 0 failed"
