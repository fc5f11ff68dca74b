#!/usr/bin/env bash
# A whole windowed run with music, its sound through a private PulseAudio
# server (null sink) under a private Xvfb, as docs/performance.md reports it.
# Run from the build directory (ZEDORI.MOD beside the program):
#   bench/window_sound_cpu.sh [program options]
# BIN picks the program (default ./zedoriay), SAMPLE_AT the second of the
# run at which each thread's CPU and voluntary switches are read (40).
# Prints user, system and wall time of the whole run, its share of one
# core, and per thread: CPU (% of one core) and voluntary switches a
# second, both averaged from the start to SAMPLE_AT; and the server's CPU.
set -u
bin=${BIN:-./zedoriay}
at=${SAMPLE_AT:-40}
dir=$(mktemp -d)
mkdir -p "$dir/runtime"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 & xpid=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
disp=:$(cat "$dir/display")
cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=speaker
set-default-sink speaker
PA
echo "autospawn = no" > "$dir/client.conf"
export HOME=$dir XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir PULSE_RUNTIME_PATH=$dir/runtime \
  PULSE_STATE_PATH=$dir DBUS_SESSION_BUS_ADDRESS=disabled:
pulseaudio --system=no -n --file="$dir/server.pa" --exit-idle-time=-1 --daemonize=no --use-pid-file=no \
  --log-target=stderr --log-level=error 2>/dev/null & ppid=$!
sleep 1.5
export PULSE_SERVER=unix:$dir/native PULSE_CLIENTCONFIG=$dir/client.conf DISPLAY=$disp
hz=$(getconf CLK_TCK)
server_before=$(awk '{print $14+$15}' /proc/$ppid/stat)
/usr/bin/time -f "%U %S %e %M" -o "$dir/time" "$bin" "$@" >/dev/null 2>"$dir/err" & tpid=$!
sleep 0.2
zpid=$(pgrep -P $tpid)
sleep "$at"
for t in /proc/$zpid/task/*; do
  printf '%-14s %6.2f%% %6.1f/s\n' "$(cat $t/comm)" \
    "$(awk -v hz=$hz -v at=$at '{print 100 * ($14 + $15) / hz / at}' $t/stat)" \
    "$(awk -v at=$at '/^voluntary_ctxt/ {print $2 / at}' $t/status)"
done > "$dir/threads"
wait $tpid
server_after=$(awk '{print $14+$15}' /proc/$ppid/stat)
head -5 "$dir/err"
read -r u s e m < "$dir/time"
echo "user=$u sys=$s wall=$e rss=${m}KB core=$(echo "scale=2; 100*($u+$s)/$e" | bc)%" \
  "server=$(echo "scale=2; 100*($server_after-$server_before)/$hz/$e" | bc)%"
echo "threads over the first ${at} s (name, CPU, voluntary switches):"
cat "$dir/threads"
kill $ppid $xpid
wait 2>/dev/null
rm -rf "$dir"
