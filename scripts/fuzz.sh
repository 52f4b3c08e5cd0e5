#!/usr/bin/env bash
# Usage: fuzz.sh [--jobs N] [--build-jobs N] [--coverage] [SECONDS] [TARGET...]
# Runs each fuzz target of the core (all of them unless named) for SECONDS (default 60) in N
# parallel jobs (--jobs, else $VANTU_FUZZ_JOBS, else 2), from the seeds the target writes from its
# own input layout and its corpus so far, with its dictionary, and prints how many inputs each ran
# and what it covered. Builds into ./build-fuzz (or $VANTU_FUZZ_BUILD_DIR) with clang, which only
# this command installs, compiling --build-jobs (else $VANTU_FUZZ_BUILD_JOBS, else 2) files at a
# time. With --coverage it builds the targets once more with source coverage (into BUILD-coverage),
# replays each target's corpus there and prints the line coverage of the files the target reads
# (its "// Reads:" lines).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTU_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${VANTU_FUZZ_JOBS:-2}"
build_jobs="${VANTU_FUZZ_BUILD_JOBS:-2}"
coverage=0
usage() { sed -n '2p' "$0" | sed 's/^# //' >&2; exit "${1:-2}"; }
count() { [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "$1 takes a positive number, not \"$2\"" >&2; exit 2; }; }
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) [ $# -ge 2 ] || usage; count "$1" "$2"; jobs="$2"; shift 2 ;;
    --jobs=*) count --jobs "${1#*=}"; jobs="${1#*=}"; shift ;;
    --build-jobs) [ $# -ge 2 ] || usage; count "$1" "$2"; build_jobs="$2"; shift 2 ;;
    --build-jobs=*) count --build-jobs "${1#*=}"; build_jobs="${1#*=}"; shift ;;
    --coverage) coverage=1; shift ;;
    -h|--help) usage 0 ;;
    -*) echo "Unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
count --jobs "$jobs"
count --build-jobs "$build_jobs"
seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi
release="$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")"
case "$release" in
  12) runtime=libclang-rt-14-dev ;;
  *) runtime=libclang-rt-dev ;;
esac
tools=(clang "$runtime")
[ "$coverage" -eq 1 ] && tools+=(llvm)
"$root/scripts/setup.sh" "${tools[@]}"

configure() {  # DIRECTORY [EXTRA CMAKE ARGUMENTS...]
  local dir="$1"
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    CXX=clang++ CC=clang cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTU_FUZZ=ON "$@"
  fi
  cmake --build "$dir" --parallel "$build_jobs"
}
configure "$build"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every target the fuzz folder builds, in its order.
  read -r -a targets <<<"$(tr '\n' ' ' < "$root/fuzz/CMakeLists.txt" | grep -oE 'set\(targets[^)]*' |
                           sed 's/^set(targets//')"
fi
for target in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$target" ] || { echo "No fuzz target \"$target\" (see fuzz/CMakeLists.txt)" >&2; exit 2; }
done

# Undefined behaviour stops a job like a crash: in fork mode a message alone would be lost with
# the job's log.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  seeds="$build/seeds/$target"
  mkdir -p "$corpus"
  # The seeds are written afresh, so they always fit the target's current layout.
  rm -rf "$seeds"
  "$build/fuzz/fuzz_$target" -write_seeds="$seeds" > /dev/null
  dictionary=()
  [ -f "$root/fuzz/dictionaries/$target.dict" ] && dictionary=(-dict="$root/fuzz/dictionaries/$target.dict")
  log="$build/$target.log"
  if (cd "$build" && "./fuzz/fuzz_$target" -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=0 \
        -ignore_ooms=0 -ignore_timeouts=0 -detect_leaks=1 "${dictionary[@]}" "$corpus" "$seeds" > "$log" 2>&1); then
    last="$(grep -E '^#[0-9]+' "$log" | tail -1)"
    echo "$target: $(sed -E 's/^#([0-9]+).*/\1/' <<<"$last") inputs run," \
         "$(grep -oE 'cov: [0-9]+ ft: [0-9]+' <<<"$last"), no crash, no leak, no failed property"
  else
    echo "$target: FAILED (see $log)$(grep -m1 -oE 'property failed: .*' "$log" | sed 's/^/: /')"
    failed+=("$target")
  fi
done

if [ "$coverage" -eq 1 ]; then
  measured="$build-coverage"
  configure "$measured" -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate"
  for target in "${targets[@]}"; do
    profiles="$measured/profiles/$target"
    rm -rf "$profiles"
    mkdir -p "$profiles"
    runner="$measured/fuzz/fuzz_$target"
    # A corpus holding an input whose property fails is replayed one input at a time, so the
    # others still count.
    if ! LLVM_PROFILE_FILE="$profiles/all.profraw" "$runner" -runs=0 "$build/corpus/$target" \
           "$build/seeds/$target" > /dev/null 2>&1; then
      rm -f "$profiles"/*.profraw
      find "$build/corpus/$target" "$build/seeds/$target" -type f -print0 |
        while IFS= read -r -d '' input; do
          LLVM_PROFILE_FILE="$profiles/%p.profraw" "$runner" "$input" > /dev/null 2>&1 || true
        done
    fi
    llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
    read -r -a sources <<<"$(sed -n 's|^// Reads: ||p' "$root/fuzz/$target.cpp" | tr '\n' ' ')"
    for source in "${sources[@]}"; do
      line="$(llvm-cov report "$runner" -instr-profile="$profiles/merged.profdata" "$root/$source" \
                -show-region-summary=false -show-branch-summary=false -show-instantiation-summary=false |
              grep -F "$(basename "$source")" | head -1)"
      echo "$target: $source: lines $(awk '{ print $(NF-2) - $(NF-1) "/" $(NF-2) ", " $NF }' <<<"$line")"
    done
  done
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
