#!/usr/bin/env bash
# The cost of a real-time run in a window with music, as a user on a
# desktop has it, side by side with mpv playing our own recording of the
# same run: one private Xvfb (1920 x 1080) and one private PulseAudio
# server with a null sink, both started here and stopped by pid, shared by
# every run. In turns (ours, mpv, mpv, ours, ...) each run is timed under
# GNU time, and the X server's and the sound server's CPU over it are read
# from their threads' /proc/PID/task/*/schedstat. Prints each run, then
# the medians and ranges: our program's share of one core, the three
# processes together, and the ratios ours / mpv; also each of our
# threads' CPU and voluntary switches over the first SAMPLE_AT seconds,
# and the sample format and rate of the sink and of each run's stream.
#
#   bench/window_cpu.sh [zedoriay options...]      (e.g. --scale 2)
#
# BUILD_DIR picks the build (default build/); RUNS the pairs (default 3);
# QUIT_AT the retrace our run ends at (default 4205, 60 s; the recording
# mpv plays has as many frames); SAMPLE_AT defaults to 40. RECORDING
# names the recording to play (default: made once by the build, with
# --record and QUIT_AT, as window_cpu.mp4 in the build folder). MPV=0
# leaves mpv out. BEFORE=DIR also runs the build in DIR (an older one)
# in the same turns, the order of the two changing every pair, and adds
# the ratios ours / before.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/sound_server.sh
source "$here/bench/sound_server.sh"
build="$(cd "${BUILD_DIR:-$here/build}" && pwd)"
runs="${RUNS:-3}"
quit_at="${QUIT_AT:-4205}"
sample_at="${SAMPLE_AT:-40}"
recording="${RECORDING:-$build/window_cpu.mp4}"
with_mpv="${MPV:-1}"
before_build=""
[ -n "${BEFORE:-}" ] && before_build="$(cd "$BEFORE" && pwd)"
dir="$(mktemp -d)"
mkdir -p "$dir/runtime"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

if [ "$with_mpv" = 1 ] && [ ! -s "$recording" ]; then
  echo "making the recording mpv plays: $recording" >&2
  (cd "$build" && ./zedoriay --record "$recording" --quit-at "$quit_at" >/dev/null 2>&1)
fi

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
display=":$(cat "$dir/display")"

start_sound_server "$dir" || { echo "window_cpu.sh: the sound server did not start" >&2; exit 1; }
export DISPLAY="$display"

# A process's CPU so far in ns, summed over its threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
# The formats the sound server plays in: the sink's, then each stream's.
formats() {
  pactl list short sinks | awk '{ print "sink", $4, $5, $6 }'
  # A stream's format is the one line of the form "s16le 2ch 48000Hz".
  pactl list sink-inputs | awk -F': ' '$2 ~ /^[a-z0-9]+ [0-9]+ch [0-9]+Hz$/ { format = $2 }
    /Buffer Latency/ { buffer = $2 } /Sink Latency/ { print "stream", format, "buffer", buffer, "sink", $2 }'
}

# One run of "$@" under GNU time, labelled $1: a line of figures into
# $dir/results, each thread's CPU and switches over the first SAMPLE_AT s
# (ours) into $dir/threads.
measure() {
  local label="$1"
  shift
  local x0 s0 x1 s1 timer run
  x0="$(cpu_ns "$xvfb")"
  s0="$(cpu_ns "$pulse")"
  /usr/bin/time -f "%U %S %e %M" -o "$dir/time" "$@" >/dev/null 2>"$dir/stderr" &
  timer=$!
  sleep 2
  formats | sed "s/^/$label /" >>"$dir/formats"
  if [ "$label" = ours ] || [ "$label" = before ]; then
    run="$(pgrep -P "$timer" zedoriay || true)"
    sleep "$((sample_at - 2))"
    for t in /proc/"$run"/task/*; do
      echo "$label $(cat "$t/comm") $(awk '{ print $1 }' "$t/schedstat") $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")"
    done >>"$dir/threads" 2>/dev/null || true
  fi
  wait "$timer" || { echo "$label: the run failed:" >&2; cat "$dir/stderr" >&2; exit 1; }
  x1="$(cpu_ns "$xvfb")"
  s1="$(cpu_ns "$pulse")"
  read -r user sys wall peak <"$dir/time"
  echo "$label $user $sys $wall $peak $((x1 - x0)) $((s1 - s0))" >>"$dir/results"
  awk -v l="$label" -v u="$user" -v s="$sys" -v e="$wall" -v m="$peak" -v x="$((x1 - x0))" -v a="$((s1 - s0))" 'BEGIN {
    printf "%-6s program %5.2f%% (user %.2f s, system %.2f s, wall %.1f s, peak %d MB), X server %5.2f%%, sound server %5.2f%%\n",
      l, 100 * (u + s) / e, u, s, e, m / 1024, x / 1e7 / e, a / 1e7 / e }'
}

ours() { measure ours "$build/zedoriay" --quit-at "$quit_at" "$@"; }
theirs() {
  measure mpv mpv --no-config --really-quiet --vo=x11 --ao=pulse --geometry=1280x960 --no-osc --no-input-default-bindings \
    "$recording"
}

before() { measure before "$before_build/zedoriay" --quit-at "$quit_at" "$@"; }

# What a wake costs on this machine, beside the runs: a thread waking at
# the retrace rate and doing nothing else, and one that also wakes a peer.
wake_us=""
if [ -x "$build/zedoriay_bench" ]; then
  "$build/zedoriay_bench" --benchmark_filter=BM_wake_ --benchmark_format=json 2>"$dir/wakes" >/dev/null || true
  wake_us="$(awk '$1 == "BM_wake_at_retrace_rate:" { print $2 }' "$dir/wakes")"
fi

cd "$build"
for i in $(seq "$runs"); do
  if [ $((i % 2)) = 1 ]; then
    ours "$@"
    [ -n "$before_build" ] && before "$@"
    [ "$with_mpv" = 1 ] && theirs
  else
    [ "$with_mpv" = 1 ] && theirs
    [ -n "$before_build" ] && before "$@"
    ours "$@"
  fi
done

echo
echo "formats (2 s into each run): $(sort -u "$dir/formats" | paste -sd ';' | sed 's/;/; /g')"
echo "% of one core over each run, median (lowest..highest) of $runs:"
awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function figure(label, n, k, a,   i) {
    lo = hi = ""
    for (i = 1; i <= n; ++i) { a[i] = fig[label, i, k]; if (i == 1 || a[i] < lo) lo = a[i]; if (i == 1 || a[i] > hi) hi = a[i] }
    return median(a, n)
  }
  function show(name, k,   o, m, b, x, y) {
    o = figure("ours", count["ours"], k, x)
    line = sprintf("  %-34s ours %5.2f%% (%.2f..%.2f)", name, o, lo, hi)
    if (count["before"] > 0) {
      b = figure("before", count["before"], k, y)
      line = line sprintf("   before %5.2f%% (%.2f..%.2f)   ours / before %.2f", b, lo, hi, b > 0 ? o / b : 0)
    }
    if (count["mpv"] > 0) {
      m = figure("mpv", count["mpv"], k, y)
      line = line sprintf("   mpv %6.2f%% (%.2f..%.2f)   ours / mpv %.2f", m, lo, hi, m > 0 ? o / m : 0)
    }
    print line
  }
  {
    n = ++count[$1]
    e = $4
    fig[$1, n, 1] = 100 * ($2 + $3) / e
    fig[$1, n, 2] = $6 / 1e7 / e
    fig[$1, n, 3] = $7 / 1e7 / e
    fig[$1, n, 4] = fig[$1, n, 1] + fig[$1, n, 2] + fig[$1, n, 3]
  }
  END {
    show("program", 1); show("X server", 2); show("sound server", 3); show("all three", 4)
  }' "$dir/results"
echo "our threads over the first ${sample_at} s, each run (% of one core, voluntary switches a second):"
awk -v t="$sample_at" 'NF { printf "  %-6s %-14s %6.2f%% %7.1f\n", $1, $2, 100 * $3 / 1e9 / t, $4 / t }' "$dir/threads"
if [ -n "$wake_us" ]; then
  echo "a wake on this machine (zedoriay_bench, before the runs):"
  sed 's/^/  /' "$dir/wakes"
  # Every voluntary switch of our threads is a wake from a sleep; at the
  # bare wake's price they alone take this share of a core.
  awk -v t="$sample_at" -v us="$wake_us" 'FNR == NR { runs[$1]++; next } NF { switches[$1] += $4 }
    END { for (l in switches) { w = switches[l] / runs[l] / t
      printf "  %-6s %.1f wakes a second over the first %d s (all threads, mean of the runs): %.2f%% of a core at that price\n", l, w, t, w * us / 1e4 } }' \
    "$dir/results" "$dir/threads"
fi
