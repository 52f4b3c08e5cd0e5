#!/usr/bin/env bash
# Builds Vantu and runs every test: the unit suites and the end-to-end journeys under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTU_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
VANTU_TEST_HOOKS=ON "$root/scripts/build.sh"
jobs="$(nproc)"
cd "$build"
ctest --output-on-failure --no-tests=error -L unit -j "$jobs"
# The journeys each run a real application, web processes and an X server: two at a time is
# what a small machine carries.
ctest --output-on-failure --no-tests=error -L e2e -j 2
# The same code once more under the address and undefined-behaviour sanitizers.
"$root/scripts/test-sanitized.sh"
