#!/usr/bin/env bash
# Builds the Debian package from a clean clone of the committed tree, with
# the project's own debian/ (dpkg-buildpackage -us -uc -b), and checks it
# with lintian. Everything is made in build-package/ (or $PACKAGE_DIR):
# the clone, the build and the .deb, so the source tree stays as it was.
# Installs what the package's build needs (Debian or Ubuntu, as root or
# through sudo). $JOBS sets the build's parallel jobs (all cores by default).
#
#   scripts/package.sh          then: sudo apt-get install ./build-package/zedoriay_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${PACKAGE_DIR:-$here/build-package}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null 2>&1 && sudo_cmd=(sudo)
fi
apt_get() { "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@"; }

tools=(dpkg-dev debhelper lintian git)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}" >&2
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if ! (cd "$here" && dpkg-checkbuilddeps >/dev/null 2>&1); then
  echo "Installing the package's build dependencies" >&2
  apt_get update -qq
  apt_get build-dep -y -qq "$here" >/dev/null
fi

if [[ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]]; then
  echo "package.sh: uncommitted changes are not in the package (it is built from a clean clone of HEAD)" >&2
fi
rm -rf "$out"
mkdir -p "$out"
git clone --quiet --no-hardlinks "$here" "$out/zedoriay"
echo "== dpkg-buildpackage -us -uc -b (log: $out/build.log)" >&2
if ! (cd "$out/zedoriay" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b >"$out/build.log" 2>&1); then
  tail -40 "$out/build.log" >&2
  echo "package.sh: the package build failed; the whole log is $out/build.log" >&2
  exit 1
fi
echo "== lintian" >&2
lintian --info --display-level '>=pedantic' --fail-on error,warning "$out"/zedoriay_*.changes
ls "$out"/zedoriay_*.deb
