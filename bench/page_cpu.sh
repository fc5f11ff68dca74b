#!/usr/bin/env bash
# What the web page costs Chromium as a whole, against Chromium playing a
# video of the same show: the page playing the show in real time with
# sound, and a <video> of our recording (re-encoded by the ffmpeg CLI to
# 1280 x 960 at 30 fps, H.264 + AAC), in the same headless Chromium and
# viewport (1280 x 960), for the same stretch from the start, in turns
# (the order swapped every run). Each figure is the CPU (user + system)
# of Chromium's whole process tree over the stretch: browser, renderers,
# GPU and audio/utility processes, read from /proc/PID/stat. The sound
# goes to a private PulseAudio server with a null sink, as to a desktop's;
# its CPU is printed beside, not counted in the ratio.
#
# Starts its own web server on the loopback address, its own sound server
# and its own Chromium, and stops them by pid. Builds the site first
# (scripts/web.sh --build) unless PAGE_CPU_NO_BUILD=1; makes the video
# once, into build-web/bench/.
#
#   bench/page_cpu.sh                    (RUNS=5 SECONDS_EACH=60 by default)
#
# Prints every run's figures, each process kind's share, and the median
# and range of page / video. Beside them, in the same turns, "floor": a
# page that does nothing but draw a whole new 320 x 200 picture at every
# animation frame, shown as the page shows its own (PAGE_CPU_FLOOR_FPS
# caps its frames a second), with floor / video: the least that showing
# a picture which changes at every retrace costs this Chromium.
#
# BUILD_DIR picks the native build (default build/);
# PAGE_CPU_BEFORE=SITE_DIR plays another build's site in the same turns
# ("before"); PAGE_CPU_PLAYS=page,video,floor,before picks and orders
# them. To see where the time goes: PAGE_CPU_THREADS=1 (the
# busiest threads), PAGE_CPU_PROFILE=1 (the page's main thread by
# function), PAGE_CPU_CALLS=1 (timers, animation frames and messages a
# second), PAGE_CPU_TRACE=FILE (Chromium's trace of the page's stretch),
# PAGE_CPU_SKIP=S (the stretch begins S seconds into the show).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/sound_server.sh
source "$here/bench/sound_server.sh"
native="${BUILD_DIR:-$here/build}"
web="$here/build-web"
runs="${RUNS:-5}"
seconds="${SECONDS_EACH:-60}"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

[[ ${PAGE_CPU_NO_BUILD:-0} == 1 ]] || bash "$here/scripts/web.sh" --build >/dev/null
site="$web/site"
[[ -f $site/zedoriay.wasm ]] || { echo "page_cpu.sh: no web build in $site" >&2; exit 1; }
if [[ ! -d $here/tests/web/node_modules/puppeteer-core ]]; then
  (cd "$here/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

bench="$web/bench"
mkdir -p "$bench"
video="$bench/show-1280x960-30fps.mp4"
if [[ ! -s $video ]]; then
  echo "== the reference video: --record, then the ffmpeg CLI to 1280 x 960 at 30 fps" >&2
  (cd "$native" && ./zedoriay --record "$bench/show.mp4" >/dev/null)
  ffmpeg -nostdin -y -v error -i "$bench/show.mp4" -vf "fps=30,scale=1280:960:flags=area" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart "$bench/tmp.mp4"
  mv "$bench/tmp.mp4" "$video"
fi

dir="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# The site, the video and a page that plays it, as one folder.
mkdir -p "$dir/www" "$dir/runtime"
ln -s "$site"/* "$dir/www/"
ln -s "$video" "$dir/www/show.mp4"
plays="${PAGE_CPU_PLAYS:-page,video,floor}"
if [[ -n ${PAGE_CPU_BEFORE:-} ]]; then
  ln -s "$(cd "$PAGE_CPU_BEFORE" && pwd)" "$dir/www/before"
  plays="${PAGE_CPU_PLAYS:-page,video,floor,before}"
fi
export PAGE_CPU_PLAYS="$plays"
cat >"$dir/www/video.html" <<'HTML'
<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>video</title><link rel="icon" href="data:,">
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
body { display: flex; align-items: center; justify-content: center; }
video { width: 1280px; height: 960px; }</style></head>
<body><video id="v" src="show.mp4" autoplay playsinline preload="auto"></video></body></html>
HTML

# The least a page that shows such a picture can cost: no program and no
# sound, only a 320 x 200 canvas shown at 1280 x 960 as the page shows
# its own, every row of it new at every animation frame (?fps=N: N
# frames a second at most), as where the show changes at every retrace.
cat >"$dir/www/floor.html" <<'HTML'
<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>floor</title><link rel="icon" href="data:,">
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
#stage { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center; contain: strict; }
#screen { width: 1280px; height: 960px; image-rendering: pixelated; will-change: transform; }</style></head>
<body><div id="stage"><canvas id="screen" width="320" height="200"></canvas></div>
<script>
const g = document.getElementById('screen').getContext('2d', { alpha: false });
const image = g.createImageData(320, 200);
const pixels = new Uint32Array(image.data.buffer);
const fps = Number(new URLSearchParams(location.search).get('fps')) || 1000;
window.framesDrawn = 0;
let start = null;
// Below the display's rate a timer asks for the next animation frame when
// a picture is due, as the show's clock does; at it, every frame draws.
function draw(now) {
  start ??= now;
  const n = window.framesDrawn++;
  for (let i = 0; i < pixels.length; ++i) pixels[i] = 0xff000000 | (((i + n) * 2654435761) >>> 8);
  g.putImageData(image, 0, 0);
  if (fps >= 60) {
    requestAnimationFrame(draw);
  } else {
    const due = start + (n + 1) * 1000 / fps;
    setTimeout(() => requestAnimationFrame(draw), Math.max(0, due - performance.now()));
  }
}
requestAnimationFrame(draw);
</script></body></html>
HTML

python3 -u -m http.server --bind 127.0.0.1 --directory "$dir/www" 0 >"$dir/http.log" 2>&1 &
pids+=("$!")
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$dir/http.log" | head -1)
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || { echo "page_cpu.sh: the web server did not start" >&2; exit 1; }

start_sound_server "$dir" || { echo "page_cpu.sh: the sound server did not start" >&2; exit 1; }

flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
  --disable-sync --user-data-dir="$dir/profile" --autoplay-policy=no-user-gesture-required
  '--window-size=1280,960' --remote-debugging-address=127.0.0.1 --remote-debugging-port=0)
((EUID == 0)) && flags+=(--no-sandbox)
/usr/bin/chromium "${flags[@]}" about:blank >/dev/null 2>"$dir/chromium.log" &
chromium=$!
pids+=("$chromium")
ws=""
for _ in $(seq 200); do
  ws=$(sed -n 's/^DevTools listening on \(ws:.*\)$/\1/p' "$dir/chromium.log" | head -1)
  [[ -n $ws ]] && break
  sleep 0.05
done
[[ -n $ws ]] || { echo "page_cpu.sh: Chromium did not start" >&2; cat "$dir/chromium.log" >&2; exit 1; }

node "$here/bench/page_cpu.mjs" "$ws" "http://127.0.0.1:$port" "$chromium" "$pulse" "$seconds" "$runs"
