#!/usr/bin/env bash
# The Debian package as a user gets it: built from a clean clone
# (scripts/package.sh, lintian included), installed with apt-get, run from
# an empty folder, then removed, leaving no file behind that was not there
# before. As root (it installs the package system-wide).
#   tests/package/run.sh [REFERENCE_BUILD]
# With REFERENCE_BUILD (a normal build folder, build/ by default where it
# holds the program), the installed program must draw and play exactly as
# that build does.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
reference="${1:-$here/build}"
out="${PACKAGE_DIR:-$here/build-package}"
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=300 "$@"; }
fail() { echo "package test: $*" >&2; exit 1; }

echo "== building the package"
PACKAGE_DIR="$out" bash "$here/scripts/package.sh"
deb="$(ls "$out"/zedoriay_*.deb)"
version="$(dpkg-deb -f "$deb" Version)"

# A copy left by an earlier run would hide what this one installs.
if dpkg-query -W -f='${Status}' zedoriay 2>/dev/null | grep -q "ok installed"; then
  apt_get purge -y -qq zedoriay >/dev/null
fi

# What may change beside the package's own files: apt's and dpkg's
# bookkeeping, caches and logs.
snapshot() {
  find /usr /etc /opt /var -xdev \( -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg \
    -o -path /var/tmp -o -path /var/lib/systemd \) -prune -o -print 2>/dev/null | sort
}
before="$out/files-before.txt"
after="$out/files-after.txt"
snapshot >"$before"

echo "== apt-get install ./$(basename "$deb")"
(cd "$out" && apt_get install -y -qq "./$(basename "$deb")" >"$out/install.log" 2>&1) || {
  cat "$out/install.log" >&2
  fail "apt-get install failed"
}
dpkg -L zedoriay | sort >"$out/installed-files.txt"

echo "== the installed program, from an empty folder"
empty="$(mktemp -d)"
trap 'rm -rf "$empty"' EXIT
(cd "$empty" && zedoriay --headless --quit-at 300 >"$out/run-stdout.txt" 2>"$out/run-stderr.txt") || fail "zedoriay --headless --quit-at 300 failed: $(cat "$out/run-stderr.txt")"
# Without its module the intro would have said "Unable to load ZEDORI.MOD...".
[[ ! -s $out/run-stdout.txt && ! -s $out/run-stderr.txt ]] || fail "the run printed: $(cat "$out/run-stdout.txt" "$out/run-stderr.txt")"
[[ -z "$(ls -A "$empty")" ]] || fail "the run left files in its folder: $(ls -A "$empty")"
[[ "$(zedoriay --version)" == "zedoriay $version" ]] || fail "zedoriay --version says '$(zedoriay --version)', the package is $version"
man_page="$(man -w zedoriay)"
[[ $man_page == /usr/share/man/man6/zedoriay.6.gz ]] || fail "man -w zedoriay: $man_page"
desktop-file-validate /usr/share/applications/zedoriay.desktop
appstreamcli validate --no-net /usr/share/metainfo/*zedoriay*.metainfo.xml
if [[ -x $reference/zedoriay ]]; then
  (cd "$empty" && zedoriay --headless --trace-frames --trace -) >"$out/installed-trace.jsonl"
  (cd "$reference" && ./zedoriay --headless --trace-frames --trace -) >"$out/reference-trace.jsonl"
  cmp "$out/installed-trace.jsonl" "$out/reference-trace.jsonl" || fail "the installed program's run differs from $reference's"
  echo "the installed program's whole run with music equals the build's, frame for frame"
fi

echo "== apt-get purge zedoriay"
apt_get purge -y -qq zedoriay >>"$out/install.log" 2>&1 || fail "apt-get purge failed"
! command -v zedoriay >/dev/null || fail "zedoriay is still on the PATH after removal"
snapshot >"$after"
left="$(comm -13 "$before" "$after")"
[[ -z $left ]] || fail "left behind after removal: $left"
gone="$(comm -23 "$before" "$after")"
[[ -z $gone ]] || fail "removed with the package though there before: $gone"
echo "installed $(grep -c . "$out/installed-files.txt") paths, removed them all; nothing left behind"
