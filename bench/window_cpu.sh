#!/usr/bin/env bash
# The cost of one whole real-time run in a window, as a user on a desktop
# has it: a private Xvfb (1920 x 1080) and a private PulseAudio server
# with a null sink, both started here and stopped by pid, then the program
# under GNU time. Prints the run's user and system CPU, wall time, average
# share of one core and peak memory, the X server's and the sound server's
# CPU over the run, and each thread's CPU and voluntary context switches,
# averaged over the first SAMPLE_AT seconds.
#
#   bench/window_cpu.sh [zedoriay options...]      (e.g. --no-sound)
#
# BUILD_DIR picks the build (default build/); SAMPLE_AT defaults to 40.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
sample_at="${SAMPLE_AT:-40}"
dir="$(mktemp -d)"
mkdir -p "$dir/runtime"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
display=":$(cat "$dir/display")"

cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=speaker
set-default-sink speaker
PA
echo "autospawn = no" >"$dir/client.conf"
export HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir" PULSE_RUNTIME_PATH="$dir/runtime"
export PULSE_STATE_PATH="$dir" DBUS_SESSION_BUS_ADDRESS=disabled:
pulseaudio --system=no -n --file="$dir/server.pa" --exit-idle-time=-1 --daemonize=no --use-pid-file=no \
  --log-target=stderr --log-level=error 2>/dev/null &
pulse=$!
pids+=("$pulse")
for _ in $(seq 200); do [ -S "$dir/native" ] && break; sleep 0.05; done
export PULSE_SERVER="unix:$dir/native" PULSE_CLIENTCONFIG="$dir/client.conf" DISPLAY="$display"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
x_before="$(ticks "$xvfb")"
sound_before="$(ticks "$pulse")"
cd "$build"
/usr/bin/time -f "%U %S %e %M" -o "$dir/time" ./zedoriay "$@" >/dev/null 2>"$dir/stderr" &
timer=$!
sleep 1
run="$(pgrep -P "$timer" zedoriay)"
sleep "$((sample_at - 1))"
threads=""
for t in /proc/"$run"/task/*; do
  threads+="$(cat "$t/comm") $(awk '{ print $14 + $15 }' "$t/stat") $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")"$'\n'
done
wait "$timer"
x_after="$(ticks "$xvfb")"
sound_after="$(ticks "$pulse")"
read -r user sys wall peak <"$dir/time"
hz="$(getconf CLK_TCK)"
awk -v u="$user" -v s="$sys" -v e="$wall" -v m="$peak" -v x="$((x_after - x_before))" \
  -v a="$((sound_after - sound_before))" -v hz="$hz" 'BEGIN {
  printf "run: user %.2f s, system %.2f s, wall %.1f s, %.2f%% of one core, peak %d MB\n", u, s, e, 100 * (u + s) / e, m / 1024
  printf "X server over the run: %.2f s, %.2f%% of one core\n", x / hz, 100 * x / hz / e
  printf "sound server over the run: %.2f s, %.2f%% of one core\n", a / hz, 100 * a / hz / e }'
echo "threads over the first ${sample_at} s (% of one core, voluntary switches a second):"
printf '%s' "$threads" | awk -v hz="$hz" -v t="$sample_at" 'NF { printf "  %-14s %6.2f%% %7.1f\n", $1, 100 * $2 / hz / t, $3 / t }'
