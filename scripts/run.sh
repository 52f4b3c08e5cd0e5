#!/usr/bin/env bash
# Builds and runs Vantu. With a configuration (VANTU_CONFIG or --config FILE) or a build whose
# workspace origin is a real one, it launches against that origin. Otherwise it starts the local
# workspace emulator, launches Vantu against it, and stops the emulator when Vantu quits.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTU_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
# The build speaks only when it fails; one line says when it has work to do, which can take minutes.
# Read line by line here: awk would read its input in blocks and say so only much later.
announce_build() {
  local line said=""
  while IFS= read -r line; do
    if [ -z "$said" ] && [[ $line =~ ^(--\ The\ CXX\ compiler|\[[0-9]+/[0-9]+\]\ (Building|Linking)) ]]; then
      echo "Building Vantu…"
      said=yes
    fi
  done
}
mkdir -p "$build"
if ! "$root/scripts/build.sh" --target vantu vantu-emulator vantu_webext 2>&1 | tee "$build/run-build.log" |
     announce_build; then
  cat "$build/run-build.log" >&2
  echo "The build failed; its output is above and in $build/run-build.log." >&2
  exit 1
fi

app="$build/src/app/vantu"
configured=""
for arg in "$@"; do
  case "$arg" in --config|--config=*) configured=yes ;; esac
done
[ -n "${VANTU_CONFIG:-}" ] && configured=yes
origin="$(sed -n 's/^VANTU_WORKSPACE_ORIGIN:STRING=//p' "$build/CMakeCache.txt")"
case "$origin" in *.example/|*.example:*) ;; *) configured=yes ;; esac

if [ -n "$configured" ]; then
  exec "$app" "$@"
fi

# A second run while Vantu runs brings its window forward; it needs no emulator of its own.
if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
     --method org.freedesktop.DBus.NameHasOwner org.vantu.Vantu 2>/dev/null | grep -q true; then
  echo "Vantu is already running; its window is brought forward."
  exec "$app" "$@"
fi

demo="$(mktemp -d)"
emulator_pid=""
cleanup() {
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT INT TERM

# The demo listens on a fixed port when it is free, so an address seen once can be typed again.
demo_port="${VANTU_DEMO_PORT:-4443}"
start_emulator() {
  rm -f "$demo/ready"
  "$build/src/emulator/vantu-emulator" --port "$1" --state-dir "$demo/emulator" --demo-settings "$demo/pages.ini" \
    > "$demo/ready" 2> "$demo/emulator.log" &
  emulator_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^READY' "$demo/ready" 2>/dev/null && return 0
    kill -0 "$emulator_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}
if ! start_emulator "$demo_port"; then
  kill "$emulator_pid" 2>/dev/null || true
  start_emulator 0 || true
fi
ready="$(grep '^READY' "$demo/ready" || true)"
if [ -z "$ready" ]; then
  echo "The workspace emulator did not start; see $demo/emulator.log." >&2
  exit 1
fi
origin="$(sed -n 's/.*origin=\([^ ]*\).*/\1/p' <<<"$ready")"
cert="$(sed -n 's/.*cert=\([^ ]*\).*/\1/p' <<<"$ready")"
# The side browser's search and reference sites are the emulator's own pages on its second
# host name, so the browser panel works offline; the emulator names them.
cat > "$demo/vantu.ini" <<INI
[Workspace]
origin=$origin
update-feed=${origin}updates/feed.json
$(cat "$demo/pages.ini")
[Development]
trusted-certificate=$cert
INI
echo "Vantu is running against the workspace emulator at ${origin}desktop (developer controls: ${origin}__dev/)"
"$app" --config "$demo/vantu.ini" "$@"
