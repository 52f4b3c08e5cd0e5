#!/usr/bin/env bash
# Installs the Debian packages (Debian 12 or 13) that building, running and testing Vantu need, and
# any further packages named as arguments. Idempotent: only missing packages are installed, and
# the package lists are refreshed once.
#
# Installing takes root: as root it runs apt-get itself, otherwise through sudo. Another package
# manager holding apt's lock is waited for, up to VANTU_APT_LOCK_WAIT seconds (default 300).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

# One field of debian/control (every paragraph's, continuation lines joined), comments left out.
control_field() {
  awk -v field="$1" '
    /^#/ { next }
    /^[^ \t]/ { inside = (tolower($0) ~ "^" tolower(field) ":"); if (inside) { sub(/^[^:]*:/, ""); print }; next }
    inside { print }' "$root/debian/control" | tr '\n' ' '
}

# What building needs and what the program needs at run time are the package's Build-Depends and
# the packages its Depends names, read from debian/control, so the package and this script cannot
# disagree. debhelper is the packaging's alone (scripts/package.sh asks for it); the libraries the
# program links come with their development packages.
requirements=()
IFS=',' read -r -a fields <<<"$(control_field Build-Depends),$(control_field Depends)"
for item in "${fields[@]}"; do
  # Version, architecture and build-profile qualifiers do not change which package it is.
  item="$(sed -E 's/\([^)]*\)|\[[^]]*\]|<[^>]*>//g; s/[[:space:]]+/ /g; s/^ //; s/ $//' <<<"$item")"
  case "$item" in
    "" | *'${'* | debhelper-compat) ;;
    *) requirements+=("$item") ;;
  esac
done

# weston is the Wayland compositor of the Wayland journeys.
packages=(
  build-essential ccache
  "${requirements[@]}"
  fonts-dejavu-core
  libgtest-dev libgmock-dev
  ca-certificates openssl xvfb xauth xdotool x11-apps x11-utils imagemagick dbus dbus-x11 libglib2.0-bin python3
  desktop-file-utils appstream
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi gir1.2-glib-2.0
  weston
  "$@"
)
# npm (with Node.js) installs the pinned linter of the page scripts (package.json); any npm
# already on the path serves.
command -v npm >/dev/null 2>&1 || packages+=(npm)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# A requirement "a | b" is met by either.
missing=()
for p in "${packages[@]}"; do
  met=false
  IFS='|' read -r -a alternatives <<<"$p"
  for a in "${alternatives[@]}"; do
    installed "${a// /}" && met=true && break
  done
  $met || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Of alternatives, the first this release has (Debian 12 has Boost.URL only in its 1.81 package);
# the first of all while the package lists know none of them.
choose() {
  chosen=()
  local p a pick alternatives
  for p in "${missing[@]}"; do
    IFS='|' read -r -a alternatives <<<"$p"
    pick="${alternatives[0]// /}"
    for a in "${alternatives[@]}"; do
      if apt-cache show "${a// /}" >/dev/null 2>&1; then pick="${a// /}"; break; fi
    done
    chosen+=("$pick")
  done
}

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo > /dev/null; then
  as_root=(sudo)
else
  choose
  {
    echo "Vantu needs these Debian packages, and installing them takes root: ${chosen[*]}"
    echo "Run scripts/setup.sh as root, install sudo, or install them yourself with:"
    echo "  apt-get install ${chosen[*]}"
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

apt_get update -qq
choose
echo "Installing: ${chosen[*]}"
apt_get install -y -qq --no-install-recommends "${chosen[@]}"
