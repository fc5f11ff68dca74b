# shellcheck shell=bash
# Sourced by the benchmarks. start_sound_server DIR starts a private
# PulseAudio server whose only sink is a null sink named "speaker",
# answering only on a socket in DIR, and points this shell's clients at it.
# It sets pulse to the server's pid and adds it to the caller's pids, the
# processes its cleanup stops by pid, and fails when the server does not
# come up.
start_sound_server() {
  local dir="$1"
  mkdir -p "$dir/runtime"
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
  for _ in $(seq 200); do [[ -S $dir/native ]] && break; sleep 0.05; done
  [[ -S $dir/native ]] || return 1
  export PULSE_SERVER="unix:$dir/native" PULSE_CLIENTCONFIG="$dir/client.conf"
}
