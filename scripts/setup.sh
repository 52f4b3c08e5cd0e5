#!/usr/bin/env bash
# Installs the Debian packages (Debian 12 or 13) that building, running and testing Vantu need.
# Idempotent: only missing packages are installed, and the package lists are refreshed once.
set -euo pipefail

# Debian 12 ships Boost.URL only in its versioned 1.81 package; later releases have the default.
release="$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")"
case "$release" in
  12) boost_url=libboost-url1.81-dev ;;
  *) boost_url=libboost-url-dev ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtk-4-dev libadwaita-1-dev libwebkitgtk-6.0-dev libsoup-3.0-dev libglib2.0-dev
  "$boost_url" nlohmann-json3-dev libicu-dev libssl-dev
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libgtest-dev libgmock-dev
  openssl xvfb xauth xdotool x11-apps imagemagick dbus dbus-x11 libglib2.0-bin python3
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
