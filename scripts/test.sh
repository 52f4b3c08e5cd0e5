#!/usr/bin/env bash
# Builds Vantu and runs every test: the unit suites and the end-to-end journeys under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTU_BUILD_DIR:-$root/build}"
# Every journey wait is stretched by one factor for this machine, from its cores and from its load
# now, before the builds below add theirs (VANTU_E2E_TIME_SCALE given beforehand wins).
load_at_start="$(cut -d' ' -f1 /proc/loadavg)"
"$root/scripts/setup.sh"
# The page scripts' linter, at the version package-lock.json pins.
# Node.js trusts the system's certificate store, as the rest of the machine does.
(cd "$root" && NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--use-openssl-ca" npm ci --ignore-scripts --no-audit --no-fund)
if [ -z "${VANTU_E2E_TIME_SCALE:-}" ]; then
  VANTU_E2E_TIME_SCALE="$(python3 "$root/tests/e2e/waits.py" --load "$load_at_start")"
  export VANTU_E2E_TIME_SCALE
fi
echo "Journey waits scaled by $VANTU_E2E_TIME_SCALE"
VANTU_TEST_HOOKS=ON "$root/scripts/build.sh"
# The Debian package, built as a distribution builds it and checked by lintian, for the package
# journey, which installs it with apt-get and runs the installed program. Installing takes root, so
# by default this runs where the tests run as root (a fresh machine, CI); VANTU_TEST_PACKAGE=1 asks
# for it anyway, =0 leaves it out.
if [ "${VANTU_TEST_PACKAGE:-$([ "$(id -u)" -eq 0 ] && echo 1 || echo 0)}" = 1 ]; then
  "$root/scripts/package.sh"
fi
jobs="$(nproc)"
cd "$build"
ctest --output-on-failure --no-tests=error -L unit -j "$jobs"
ctest --output-on-failure --no-tests=error -L lint
# The journeys each run a real application, web processes and an X server: two at a time is
# what a small machine carries.
ctest --output-on-failure --no-tests=error -L e2e -j 2 --timeout "$(python3 "$root/tests/e2e/waits.py" --module)"
# The same code once more under the address and undefined-behaviour sanitizers.
"$root/scripts/test-sanitized.sh"
