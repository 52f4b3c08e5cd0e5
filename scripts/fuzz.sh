#!/usr/bin/env bash
# Usage: fuzz.sh [SECONDS] [TARGET...]
# Runs each fuzz target of the core (all of them unless named) for SECONDS (default 60) in
# $VANTU_FUZZ_JOBS parallel jobs (default: all cores), from its seed corpus and with its
# dictionary, and prints how many inputs each ran. Builds into ./build-fuzz (or
# $VANTU_FUZZ_BUILD_DIR) with clang, which only this command installs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTU_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
[ $# -gt 0 ] && shift
release="$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")"
case "$release" in
  12) runtime=libclang-rt-14-dev ;;
  *) runtime=libclang-rt-dev ;;
esac
"$root/scripts/setup.sh" clang "$runtime"
if [ ! -f "$build/build.ninja" ]; then
  CXX=clang++ CC=clang cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTU_FUZZ=ON
fi
cmake --build "$build"
jobs="${VANTU_FUZZ_JOBS:-$(nproc)}"
# Undefined behaviour stops a job like a crash: in fork mode a message alone would be lost with
# the job's log.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(bridge_message frame_facts browser_policy navigation_policy sign_in_answers
                                     native_answers annotation_gestures)
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/seeds/$target" ] && cp -n "$root/fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true
  dictionary=()
  [ -f "$root/fuzz/dictionaries/$target.dict" ] && dictionary=(-dict="$root/fuzz/dictionaries/$target.dict")
  log="$build/$target.log"
  (cd "$build" && "./fuzz/fuzz_$target" -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=0 \
     -ignore_ooms=0 -ignore_timeouts=0 -detect_leaks=1 "${dictionary[@]}" "$corpus" > "$log" 2>&1) ||
    { echo "$target: FAILED (see $log)"; exit 1; }
  echo "$target: $(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#') inputs run, no crash, no leak"
done
