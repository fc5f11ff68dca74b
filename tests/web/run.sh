#!/usr/bin/env bash
# The web tests: builds the site (scripts/web.sh --build), checks that
# libxmp built with emcc renders our module to the same samples as the
# desktop library and what each page weighs, serves the site on the
# loopback address, and drives Debian's headless Chromium over it
# (drive.mjs): the headless traces (with and without music, of the one
# file opened from the disk, of greeting links and of the maker's
# downloads) must equal the native program's from the opening scene on
# (t >= 76); a real-time run must show the opening words at 4:3 with sharp
# pixels, follow the song as heard, pause and mute; broken links must say
# why and play nothing; the maker must keep typed markup as text, label
# and reach every field by keyboard, and send. No page may raise an error.
# Ends with "N passed, N failed".
#
#   tests/web/run.sh [OUT_DIR]    (default build-web/test)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$here/build-web/test}"
native="${BUILD_DIR:-$here/build}"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
rm -rf "$out"
mkdir -p "$out"

bash "$here/scripts/web.sh" --build
site="$here/build-web/site"

passed=0
failed=0
check() {
  local name="$1"
  shift
  if "$@"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
}

echo "== libxmp: the web build renders our module as the desktop library does"
gcc -O2 -o "$out/xmp_check" "$here/tests/web/xmp_render_check.c" $(pkg-config --cflags --libs libxmp)
emcc -O2 -I "$here/build-web/libxmp/include" -o "$out/xmp_check.js" "$here/tests/web/xmp_render_check.c" \
  "$here/build-web/libxmp/lib/libxmp.a" -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
"$out/xmp_check" "$native/ZEDORI.MOD" | tee "$out/xmp-native.txt"
node --no-experimental-fetch "$out/xmp_check.js" "$native/ZEDORI.MOD" | tee "$out/xmp-web.txt"
check "libxmp for the web renders the same samples" cmp -s "$out/xmp-native.txt" "$out/xmp-web.txt"

python3 "$here/tests/web/sizes.py" "$site" | tee "$out/sizes.json"
size_of() { python3 -c 'import json, sys; v = json.load(open(sys.argv[1])); print(eval(sys.argv[2], {}, v))' "$out/sizes.json" "$1"; }
check "the player with all it loads is under 450 KB with gzip" test "$(size_of "player['gzip_bytes']")" -lt 460800
check "the maker with all it loads is under 600 KB with gzip" test "$(size_of "maker['gzip_bytes']")" -lt 614400
check "greeting.html is at most 1 MB" test "$(size_of one_file_bytes)" -le 1048576

# Headless runs, as the page's address and as the native command line:
# the whole show with music and silent, and Esc cutting the candle and
# water scenes short before a quit.
names=(music silent keys)
queries=("headless&trace-frames" "headless&trace-frames&no-sound"
  "headless&trace-frames&key=3600:1&key=3601:0x81&key=4500:1&key=4500:0x81&quit-at=7000")
commands=("--headless --trace-frames" "--headless --trace-frames --no-sound"
  "--headless --trace-frames --key 3600:1 --key 3601:0x81 --key 4500:1 --key 4500:0x81 --quit-at 7000")

echo "== native traces"
runs=()
for i in "${!names[@]}"; do
  # shellcheck disable=SC2086
  (cd "$native" && ./zedoriay ${commands[$i]} --trace "$out/native-${names[$i]}.jsonl" >/dev/null)
  runs+=("${names[$i]}=?${queries[$i]}")
done
# The default greeting from the one file opened from the disk, and, where
# the program reads greetings, as a link of its own file.
runs+=("one-file=file://$site/greeting.html?headless&trace-frames")
export ZED_READS_GREETINGS=0
if (cd "$native" && ./zedoriay --dump-greeting >"$out/default-greeting.toml" 2>/dev/null); then
  ZED_READS_GREETINGS=1
  link=$(python3 "$here/tests/web/make_link.py" "$out/default-greeting.toml")
  runs+=("default-link=?headless&trace-frames#g=$link")
fi

echo "== the page in headless Chromium"
(cd "$here/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
python3 -u -m http.server --bind 127.0.0.1 --directory "$site" 0 >"$out/http.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 50); do
  port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$out/http.log" | head -1)
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || { echo "the web server did not start" >&2; cat "$out/http.log" >&2; exit 1; }
drive_ok=1
ZED_WEB_SITE="$site" ZED_WEB_MODULE="$native/ZEDORI.MOD" node "$here/tests/web/drive.mjs" "http://127.0.0.1:$port" "$out" "${ZED_WEB_REALTIME_SECONDS:-6}" "${runs[@]}" || drive_ok=0
check "no page error in any run" test "$drive_ok" -eq 1

same_from_opening() {
  python3 - "$1" "$2" <<'PY'
import json, sys
def events(path):
    with open(path) as f:
        return [line for line in f if json.loads(line)["t"] >= 76]
native, web = events(sys.argv[1]), events(sys.argv[2])
for i, (a, b) in enumerate(zip(native, web)):
    if a != b:
        print(f"first difference at event {i}:\n  native {a}  web    {b}", end="")
        sys.exit(1)
if len(native) != len(web) or not native:
    print(f"native has {len(native)} events from t >= 76, web {len(web)}")
    sys.exit(1)
print(f"{len(native)} events from t >= 76 equal")
PY
}
for i in "${!names[@]}"; do
  check "headless trace (${queries[$i]}) equals the native one" \
    same_from_opening "$out/native-${names[$i]}.jsonl" "$out/web-${names[$i]}.jsonl"
done
check "greeting.html from the disk plays the native run, frame for frame" \
  same_from_opening "$out/native-music.jsonl" "$out/web-one-file.jsonl"
# What needs the program's reading of greetings is skipped, and said so,
# in a build that has none.
if ((ZED_READS_GREETINGS)); then
  check "a link of the default greeting plays the native run, frame for frame" \
    same_from_opening "$out/native-music.jsonl" "$out/web-default-link.jsonl"

  # The maker's English greeting: its link opened in a fresh profile and its
  # one file opened from the disk, against the native program given the same
  # greeting file (and, for the copy with a module of its own, that module).
  (cd "$native" && ./zedoriay --headless --trace-frames --greeting "$out/maker-greeting.toml" \
    --trace "$out/native-maker.jsonl" >/dev/null)
  (cd "$native" && ./zedoriay --headless --trace-frames --greeting "$out/maker-greeting.toml" \
    --music "$native/ZEDORI.MOD" --trace "$out/native-maker-own-music.jsonl" >/dev/null)
  check "the maker's link, opened in a fresh profile, plays as the native program" \
    same_from_opening "$out/native-maker.jsonl" "$out/web-link.jsonl"
  check "the maker's download, opened from the disk, plays as the native program" \
    same_from_opening "$out/native-maker.jsonl" "$out/web-download.jsonl"
  check "the maker's download with its own module plays as the native program" \
    same_from_opening "$out/native-maker-own-music.jsonl" "$out/web-download-own-music.jsonl"
else
  echo "SKIP the greetings' links and files against the native program: this build reads no greetings"
fi

realtime_view() {
  python3 - "$out/figures.json" <<'PY'
import json, sys
v = json.load(open(sys.argv[1]))["realtime"]
print(v)
ok = (v["width"], v["height"]) == (320, 200)                      # the opening scene, in graphics mode
ok &= abs(v["shown_width"] * 3 - v["shown_height"] * 4) <= 4       # shown at 4:3
ok &= v["rendering"] == "pixelated"                                # with sharp pixels
ok &= v["lit_pixels"] > 0 and v["sound"]
ok &= v["output_rms"] > 0.01                                       # and the song is heard
sys.exit(0 if ok else 1)
PY
}
check "a real-time run with sound shows the opening scene at 4:3, pixelated, and sounds" realtime_view
figure() { python3 "$here/tests/web/check_figures.py" "$out/figures.json" "$1"; }
check "Space pauses picture and sound together, and resumes them" figure pause
check "M mutes the sound" figure mute
check "a broken link or a refused greeting says why, offers the maker, and plays nothing" figure bad_links
check "index.html (and the maker) opened from the disk say to open greeting.html or serve the folder" figure index_from_disk
check "the picture takes whole device pixels where the window allows, else 4:3" figure scaling
check "the maker: a labelled field for every value, all reached by Tab, no sideways scrolling on a phone" figure maker_form
check "the maker: markup typed into every field stays text" figure maker_markup
check "the maker: the preview is redrawn within 50 ms of a key" figure maker_preview
check "the maker: copy link, download, and a module of its own" figure maker_send

# In real time the scenes follow the song as it is heard: the date picture
# comes with the song's second order, a few retraces after the virtual
# card's moment (the output's latency), never before it.
follows_the_song() {
  python3 - "$out/native-music.jsonl" "$out/realtime.jsonl" <<'PY'
import json, sys
def date_scene(path):
    with open(path) as f:
        return next(e["t"] for e in map(json.loads, f) if e["ev"] == "scene" and e.get("name") == "date")
virtual, heard = date_scene(sys.argv[1]), date_scene(sys.argv[2])
print(f"date picture at retrace {heard} in real time, {virtual} on the virtual card")
sys.exit(0 if virtual <= heard <= virtual + 35 else 1)  # at most 0.5 s late
PY
}
check "in real time the date picture comes with the song as heard" follows_the_song
echo "screenshot: $out/realtime.png"

echo "$passed passed, $failed failed"
((failed == 0))
