#!/usr/bin/env bash
# Builds Vantu with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-sanitize (or
# $VANTU_SANITIZE_BUILD_DIR) and runs the unit suites, leaks included, and a few journeys.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTU_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
"$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTU_SANITIZE=ON -DVANTU_TEST_HOOKS=ON
fi
cmake --build "$build"
cd "$build"
# Full stacks, so that a suppression can name the system library a leak comes from.
# The pinned-connection test leaves GIO's TLS worker threads running at exit, where the leak
# checker's tracer crashes on them; it runs in the plain pass and here without the leak check.
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp" ASAN_OPTIONS=fast_unwind_on_malloc=0 \
  ctest --output-on-failure --no-tests=error -L unit -j "$(nproc)" -E '^PinnedTest\.'
ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure --no-tests=error -L unit -R '^PinnedTest\.'
# The leak checker cannot follow the engine's processes, so the journeys check memory errors only.
# Their waits stretch once more for the sanitizers' slowdown.
ASAN_OPTIONS=detect_leaks=0 VANTU_E2E_SANITIZED=1 \
  ctest --output-on-failure --no-tests=error -j 2 -R 'e2e_test_(launch|bridge|editors)$' \
        --timeout "$(VANTU_E2E_SANITIZED=1 python3 "$root/tests/e2e/waits.py" --module)"
