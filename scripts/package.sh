#!/usr/bin/env bash
# Builds the Debian package from this tree, as a distribution does (debian/: no test actions,
# updates left to the package manager), into build-package/ (or $VANTU_PACKAGE_DIR), and checks
# it with lintian: an error or a warning fails. Takes root for the packaging tools it installs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${VANTU_PACKAGE_DIR:-$root/build-package}"
"$root/scripts/setup.sh" debhelper dpkg-dev lintian
cd "$root"
version="$(dpkg-parsechangelog -SVersion)"
DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}" dpkg-buildpackage -us -uc -b
# dpkg-buildpackage leaves what it made beside the tree; it is gathered into the output folder.
mkdir -p "$out"
for made in ../vantu_"$version"_* ../vantu-dbgsym_"$version"_*; do
  [ -e "$made" ] && mv -f "$made" "$out/"
done
changes="$(ls "$out"/vantu_"$version"_*.changes)"
lintian --fail-on error,warning --info "$changes"
echo "Built $(ls "$out"/vantu_"$version"_*.deb)"
