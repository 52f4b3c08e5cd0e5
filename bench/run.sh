#!/usr/bin/env bash
# Side-by-side benchmark of Vantu, a bare WebKitGTK window and Chromium's app mode (bench/README.md).
# Installs what it needs, builds into ./build-bench (or $VANTU_BENCH_BUILD_DIR) and runs
# bench/bench.py with the arguments given, e.g. `bench/run.sh --quick`; `bench/run.sh --capture`
# measures only the annotated capture export.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTU_BENCH_BUILD_DIR:-$root/build-bench}"

"$root/scripts/setup.sh"
# The benchmark's own tools; Chromium is measured when Debian offers it.
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
missing=()
for p in strace chromium; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  for p in "${missing[@]}"; do
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$p" ||
      echo "Could not install $p; the benchmark runs without it." >&2
  done
fi

if [ "${1:-}" = "--capture" ]; then
  # Only the capture export measurement: no display, no web process.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTU_BUILD_TESTS=OFF \
    -DVANTU_BUILD_BENCH=ON > /dev/null
  cmake --build "$build" --target vantu-bench-capture
  exec "$build/bench/vantu-bench-capture"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTU_BUILD_TESTS=OFF \
  -DVANTU_BUILD_BENCH=ON -DVANTU_TEST_HOOKS=ON > /dev/null
cmake --build "$build" --target vantu vantu-emulator vantu_webext vantu-bench-floor
exec python3 "$root/bench/bench.py" --build "$build" "$@"
