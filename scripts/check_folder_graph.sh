#!/usr/bin/env bash
# Fails when a folder of src/ includes a folder it may not. The folders
# stand in layers, and an include points only down, to a folder of a lower
# layer:
#
#   app -> hosts (platform/*) -> intro -> effects, text -> display -> core
#   intro -> greeting -> art -> core;  display -> art;  sound -> core;  intro -> sound
#
# The hosts may include each other as long as they form no loop. A folder
# that is not in the table below fails too, until it is given its layer.
# The message names each include that breaks the order.
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/../src" && pwd)}"
cd "$src"

# The layer of a folder; empty for one not in the table.
layer_of() {
  case "$1" in
    core) echo 0 ;;
    art) echo 1 ;;
    greeting | sound) echo 2 ;;
    display) echo 3 ;;
    effects | text) echo 4 ;;
    intro) echo 5 ;;
    platform/*) echo 6 ;;
    app) echo 7 ;;
  esac
}

# Every folder that holds a source file.
mapfile -t folders < <(find . -name '*.cpp' -o -name '*.hpp' -o -name '*.h' | sed -E 's|^\./||' | xargs -r -n1 dirname | sort -u)
status=0
for folder in "${folders[@]}"; do
  if [[ -z "$(layer_of "$folder")" ]]; then
    echo "src/$folder has no layer: give it one in scripts/check_folder_graph.sh" >&2
    status=1
  fi
done

# "including-folder included-folder file" for every include across folders.
edges=$(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' --include='*.hpp' --include='*.cpp' --include='*.h' . |
  sed -E 's|^\./||; s|^([^:]+):[^"]*"([^"]+)".*$|\1 \2|' |
  while read -r file included; do
    from=$(dirname "$file")
    [[ "$included" == */* ]] || continue
    to=$(dirname "$included")
    [[ "$from" == "$to" ]] || echo "$from $to $file"
  done | sort -u)

while read -r from to file; do
  [[ -n "$from" ]] || continue
  a=$(layer_of "$from")
  b=$(layer_of "$to")
  [[ -n "$a" && -n "$b" ]] || continue
  if ((b > a)) || { ((a == b)) && ((a != 6)); }; then
    echo "include against the layers of src/: $file includes $to/ ($from may include only lower layers)" >&2
    status=1
  fi
done <<<"$edges"
((status == 0)) || exit 1

if [[ -z "$edges" ]]; then
  echo "folder graph of src/: no include crosses a folder"
  exit 0
fi

# Among the hosts, no loop: tsort names the members of the first loop it
# breaks, one per line, after a line that says it found one.
set +e
loop=$(cut -d' ' -f1,2 <<<"$edges" | tsort 2>&1 >/dev/null)
status=$?
set -e
if [[ $status -eq 0 ]]; then
  echo "folder graph of src/: $(cut -d' ' -f1,2 <<<"$edges" | sort -u | wc -l) edges between folders, all down the layers, no loop"
  exit 0
fi
mapfile -t members < <(awk '/input contains a loop/ { n++; next } n == 1 && /^tsort: / { sub(/^tsort: /, ""); print }' <<<"$loop")
if ((${#members[@]} == 0)); then
  echo "folder graph of src/: tsort failed: $loop" >&2
  exit 1
fi
path=$(printf '%s -> ' "${members[@]}")
echo "include loop between folders of src/: ${path}${members[0]}" >&2
for ((i = 0; i < ${#members[@]}; ++i)); do
  from=${members[i]}
  to=${members[(i + 1) % ${#members[@]}]}
  awk -v f="$from" -v t="$to" '$1 == f && $2 == t { print "  " $3 " includes " t "/" }' <<<"$edges" >&2
done
exit 1
