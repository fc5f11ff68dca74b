#!/usr/bin/env bash
# Fuzzes the module loader and player, then the greeting reader and the
# picture generator: tools/fuzz.sh SECONDS (each target that long).
# Builds the libFuzzer targets in build-fuzz (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer), seeds the module's with the composed
# ZEDORI.MOD and the small test modules and the greeting's with the
# example greetings, and runs each for the given time on every core.
# Inputs that crash, leak or hang are left in build-fuzz/findings/; copy
# them into tests/data/fuzz/, where the tests replay them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
jobs="$(nproc 2>/dev/null || echo 2)"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DZED_FUZZ=ON -DZED_TESTS=OFF -DZED_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target zed_module_fuzzer zed_greeting_fuzzer zed_fuzz_seeds zed_module >/dev/null

seeds="$build/fuzz-seeds"
corpus="$build/fuzz-corpus"
findings="$build/findings"
rm -rf "$findings"
mkdir -p "$seeds" "$corpus" "$findings"
"$build/zed_fuzz_seeds" "$seeds"
cp "$build/ZEDORI.MOD" "$seeds/composed.mod"
for f in "$here"/tests/data/fuzz/*; do
  [[ -f $f && $(basename "$f") != README.md ]] && cp "$f" "$seeds/"
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
workers=$(( jobs > 8 ? 8 : jobs ))
log="$build/fuzz.log"
echo "fuzzing for ${seconds} s with ${workers} workers (log: build-fuzz/fuzz.log)"
status=0
# -fork keeps going after a finding, so one run reports everything it
# finds; each worker gets its own copy of the target and its directory.
(cd "$build" && ./zed_module_fuzzer -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
  -artifact_prefix="$findings/" "$corpus" "$seeds") >"$log" 2>&1 || status=$?
grep -E '^#[0-9]+.*(DONE|INITED)|stat::|exec/s' "$log" | tail -3 || true

# The greeting: a refusal must be a located line, an accepted greeting must
# dump and read back to itself and draw its six pictures.
greeting_seeds="$build/greeting-seeds"
greeting_corpus="$build/greeting-corpus"
mkdir -p "$greeting_seeds" "$greeting_corpus"
cp "$here"/examples/*.toml "$greeting_seeds/"
greeting_log="$build/greeting-fuzz.log"
echo "fuzzing the greeting for ${seconds} s with ${workers} workers (log: build-fuzz/greeting-fuzz.log)"
(cd "$build" && ./zed_greeting_fuzzer -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -dict="$here/fuzz/greeting.dict" \
  -artifact_prefix="$findings/greeting-" "$greeting_corpus" "$greeting_seeds") >"$greeting_log" 2>&1 || status=$?
grep -E '^#[0-9]+.*(DONE|INITED)|stat::|exec/s' "$greeting_log" | tail -3 || true
found=$(find "$findings" -type f | wc -l)
echo "findings: $found"
if (( found > 0 )); then
  find "$findings" -type f
  exit 1
fi
exit "$status"
