#!/usr/bin/env bash
# Lints the page scripts with the pinned linter (package.json), which `npm ci` installs into the
# source tree's node_modules; scripts/test.sh runs that first.
set -euo pipefail
root="$1"
eslint="$root/node_modules/.bin/eslint"
if [ ! -x "$eslint" ]; then
  echo "The pinned linter is not installed: run npm ci in $root first." >&2
  exit 1
fi
cd "$root"
exec "$eslint" --max-warnings 0 src/page-scripts
