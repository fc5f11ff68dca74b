#!/usr/bin/env bash
# Runs every `build/zedoriay ...` line of the README's shell blocks as a
# person would type it at the repository's root: from a folder that holds
# what the root holds (links to it), so that what the examples write lands
# there and not in the source tree. Each runs for its first 300 retraces
# (about 4 s in a window), or up to the last snapshot it asks for: it must
# end with code 0 and must have found its module. Window examples get a
# private X server.
#   readme_examples.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$(cd "${1:?usage: readme_examples.sh SOURCE_DIR BUILD_DIR}" && pwd)"
build_dir="$(cd "${2:?usage: readme_examples.sh SOURCE_DIR BUILD_DIR}" && pwd)"
root="$(mktemp -d "${TMPDIR:-/tmp}/zedoriay-readme-XXXXXX")"
trap 'rm -rf "$root"' EXIT
for entry in "$source_dir"/*; do
  [[ $(basename "$entry") == build ]] || ln -s "$entry" "$root/"
done
ln -s "$build_dir" "$root/build"

mapfile -t examples < <(awk '/^```/ { inside = !inside && /^```(sh|bash)$/; next } inside && /^build\/zedoriay( |$)/' "$source_dir/README.md" |
  sed -E 's/[[:space:]]+#.*$//')
((${#examples[@]} > 0)) || { echo "no build/zedoriay example in the README" >&2; exit 1; }

failed=0
passed=0
for example in "${examples[@]}"; do
  command="$example"
  # Past the last retrace a snapshot asks for.
  quit=300
  for t in $(grep -oE -- '--snapshot [0-9]+' <<<"$command" | cut -d' ' -f2); do
    if ((t + 1 > quit)); then quit=$((t + 1)); fi
  done
  [[ $command == *--quit-at* ]] || command+=" --quit-at $quit"
  runner=()
  if [[ $command != *--headless* && $command != *--record* && $command != *--check-window* && $command != *--help* && $command != *--version* ]]; then
    runner=(xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp")
  fi
  set +e
  out="$(cd "$root" && timeout -k 5 60 "${runner[@]}" bash -c "$command" 2>"$root/stderr.txt" < /dev/null)"
  code=$?
  set -e
  err="$(cat "$root/stderr.txt")"
  if ((code != 0)) || [[ $out == *"Unable to load ZEDORI.MOD"* ]]; then
    echo "FAILED: $example (exit $code)" >&2
    printf '%s\n' "$err" | head -5 >&2
    failed=$((failed + 1))
  else
    echo "ok: $example"
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
