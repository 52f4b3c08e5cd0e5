#!/usr/bin/env bash
# Configures and builds Vantu into ./build (or $VANTU_BUILD_DIR). Arguments go to the build tool.
# VANTU_TEST_HOOKS=ON builds the development test actions in (the test command does); the
# default build carries none of them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTU_BUILD_DIR:-$root/build}"
hooks="${VANTU_TEST_HOOKS:-OFF}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTU_TEST_HOOKS="$hooks"
elif [ "$(sed -n 's/^VANTU_TEST_HOOKS:BOOL=//p' "$build/CMakeCache.txt")" != "$hooks" ]; then
  cmake -S "$root" -B "$build" -DVANTU_TEST_HOOKS="$hooks" > /dev/null
fi
cmake --build "$build" "$@"
