#!/usr/bin/env bash
# Fails when the folders of src/ include each other in a loop: an edge goes
# from the folder of every file to the folder of every "..." file it
# includes, and the folders must form a graph without cycles. The message
# names the loop and the includes that close it.
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/../src" && pwd)}"
cd "$src"

# "including-folder included-folder file" for every include across folders.
edges=$(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' --include='*.hpp' --include='*.cpp' --include='*.h' . |
  sed -E 's|^\./||; s|^([^:]+):[^"]*"([^"]+)".*$|\1 \2|' |
  while read -r file included; do
    from=$(dirname "$file")
    [[ "$included" == */* ]] || continue
    to=$(dirname "$included")
    [[ "$from" == "$to" ]] || echo "$from $to $file"
  done | sort -u)

if [[ -z "$edges" ]]; then
  echo "folder graph of src/: no include crosses a folder"
  exit 0
fi

set +e
loop=$(cut -d' ' -f1,2 <<<"$edges" | tsort 2>&1 >/dev/null)
status=$?
set -e
if [[ $status -eq 0 ]]; then
  echo "folder graph of src/: $(cut -d' ' -f1,2 <<<"$edges" | sort -u | wc -l) edges between folders, no loop"
  exit 0
fi

# tsort names the members of each loop it breaks, one per line, in the
# loop's order, after a line that says it found one; the first loop is told.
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
