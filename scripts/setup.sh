#!/usr/bin/env bash
# Installs the Debian packages (Debian 12 or 13) that building, running and testing Vantu need, and
# any further packages named as arguments. Idempotent: only missing packages are installed, and
# the package lists are refreshed once.
#
# Installing takes root: as root it runs apt-get itself, otherwise through sudo. Another package
# manager holding apt's lock is waited for, up to VANTU_APT_LOCK_WAIT seconds (default 300).
set -euo pipefail

# Debian 12 ships Boost.URL only in its versioned 1.81 package; later releases have the default.
release="$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")"
case "$release" in
  12) boost_url=libboost-url1.81-dev ;;
  *) boost_url=libboost-url-dev ;;
esac

# librsvg2-common draws the SVG icons, the application's own among them; without it a minimal
# system shows the toolkit's missing-image icon. weston is the Wayland compositor of the Wayland
# journeys.
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtk-4-dev libadwaita-1-dev libwebkitgtk-6.0-dev libsoup-3.0-dev libglib2.0-dev libglib2.0-dev-bin
  "$boost_url" nlohmann-json3-dev libicu-dev libssl-dev
  libcairo2-dev libpango1.0-dev libx11-dev fonts-dejavu-core librsvg2-common
  libgtest-dev libgmock-dev
  ca-certificates openssl xvfb xauth xdotool x11-apps x11-utils imagemagick dbus dbus-x11 libglib2.0-bin python3
  desktop-file-utils appstream gettext
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi gir1.2-glib-2.0
  weston
  "$@"
)
# npm (with Node.js) installs the pinned linter of the page scripts (package.json); any npm
# already on the path serves.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo > /dev/null; then
  as_root=(sudo)
else
  {
    echo "Vantu needs these Debian packages, and installing them takes root: ${missing[*]}"
    echo "Run scripts/setup.sh as root, install sudo, or install them yourself with:"
    echo "  apt-get install ${missing[*]}"
  } >&2
  exit 1
fi

wait_limit="${VANTU_APT_LOCK_WAIT:-300}"
poll=5

# apt-get with the given arguments, as root. While another package manager holds apt's lock it
# tries again every few seconds, saying so once, until the limit. apt's own DPkg::Lock::Timeout
# waits out the package database's lock; the package lists' lock (apt-get update) it does not.
apt_get() {
  local waited=0 output
  while :; do
    if output="$("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
                   apt-get -o DPkg::Lock::Timeout="$poll" "$@" 2>&1)"; then
      return 0
    fi
    if ! grep -q 'Could not get lock' <<<"$output"; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    if [ "$waited" -ge "$wait_limit" ]; then
      printf '%s\n' "$output" >&2
      echo "Another package manager still holds apt's lock after $wait_limit seconds; let it finish, then run scripts/setup.sh again." >&2
      return 1
    fi
    if [ "$waited" -eq 0 ]; then
      echo "Another package manager is at work; waiting up to $wait_limit seconds for it to finish…"
    fi
    # A failure on the package database's lock has waited inside apt already.
    grep -q '/dpkg/lock' <<<"$output" || sleep "$poll"
    waited=$((waited + poll))
  done
}

echo "Installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
