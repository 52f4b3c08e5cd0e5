#!/usr/bin/env bash
# Runs each fuzz target of the core for SECONDS (default 60) on all cores, from its seed corpus,
# and prints how many inputs each ran. Builds into ./build-fuzz (or $VANTU_FUZZ_BUILD_DIR) with
# clang, which only this command installs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTU_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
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
for target in bridge_message browser_policy navigation_policy sign_in_answers annotation_gestures; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/seeds/$target" ] && cp -n "$root/fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true
  log="$build/$target.log"
  (cd "$build" && "./fuzz/fuzz_$target" -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=0 \
     -detect_leaks=1 "$corpus" > "$log" 2>&1) || { echo "$target: FAILED (see $log)"; exit 1; }
  echo "$target: $(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#') inputs run, no crash, no leak"
done
