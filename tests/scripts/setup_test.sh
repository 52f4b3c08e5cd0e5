#!/usr/bin/env bash
# scripts/setup.sh against fake apt-get, apt-cache, sudo, id, dpkg-query and sleep: a PATH of nothing
# else but the text tools, so no real package is touched and sudo is present only where a case puts it.
# Usage: setup_test.sh PATH-TO-setup.sh
set -uo pipefail
setup="$1"
bash="$(command -v bash)"
failures=0
machines=()
trap 'rm -rf "${machines[@]}"' EXIT

# One fake machine: $1 the user id, $2 "sudo" or "no-sudo", $3 how many apt-get calls find the lock
# held ("always" for all), $4 "missing" or "installed", $5 the error of a failing apt-get (if any),
# $6 the only packages apt-cache knows (empty: every one).
machine() {
  local dir; dir="$(mktemp -d)"
  mkdir "$dir/bin"
  ln -s "$(command -v env)" "$dir/bin/env"
  for tool in grep sed awk tr dirname; do ln -s "$(command -v "$tool")" "$dir/bin/$tool"; done
  cat > "$dir/bin/id" <<FAKE
#!$bash
echo $1
FAKE
  cat > "$dir/bin/dpkg-query" <<FAKE
#!$bash
[ "$4" = installed ] && echo 'install ok installed'
exit 0
FAKE
  cat > "$dir/bin/apt-get" <<FAKE
#!$bash
echo "apt-get as \${RAN_AS:-self} DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-} \$*" >> "$dir/calls"
held=0
[ -f "$dir/held" ] && read -r held < "$dir/held"
held=\$((held + 1))
echo "\$held" > "$dir/held"
if [ "$3" = always ] || [ "\$held" -le "$3" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [ -n "$5" ]; then echo "$5" >&2; exit 100; fi
echo "apt-get's own chatter"
FAKE
  cat > "$dir/bin/apt-cache" <<FAKE
#!$bash
[ -z "${6:-}" ] || [[ " ${6:-} " == *" \$2 "* ]]
FAKE
  if [ "$2" = sudo ]; then
    cat > "$dir/bin/sudo" <<FAKE
#!$bash
RAN_AS=sudo exec "\$@"
FAKE
  fi
  cat > "$dir/bin/sleep" <<FAKE
#!$bash
echo "sleep \$*" >> "$dir/calls"
FAKE
  chmod +x "$dir/bin/"*
  echo "$dir"
}

# Runs setup.sh on a fake machine; leaves its status, output and error output in the machine.
run() {
  local dir="$1"
  machines+=("$dir")
  PATH="$dir/bin" VANTU_APT_LOCK_WAIT=20 "$bash" "$setup" > "$dir/out" 2> "$dir/err"
  echo $? > "$dir/status"
  touch "$dir/calls"
}

check() {
  local name="$1" condition="$2" dir="$3"
  if ! (cd "$dir" && eval "$condition"); then
    echo "FAIL: $name: $condition"
    echo "  status: $(cat "$dir/status")"
    sed 's/^/  out: /' "$dir/out"; sed 's/^/  err: /' "$dir/err"; sed 's/^/  call: /' "$dir/calls"
    failures=$((failures + 1))
  fi
}

calls() { grep -c "$1" calls; }

# Root without sudo, while another package manager holds the lists' lock for two tries.
m="$(machine 0 no-sudo 2 missing "")"; run "$m"
check "root: succeeds" '[ "$(cat status)" = 0 ]' "$m"
check "root: runs apt-get itself" '[ "$(calls "apt-get as self")" = 4 ] && [ "$(calls "as sudo")" = 0 ]' "$m"
check "root: non-interactive" '[ "$(calls "DEBIAN_FRONTEND=noninteractive")" = 4 ]' "$m"
check "root: lets apt wait for the package database" '[ "$(calls "DPkg::Lock::Timeout=")" = 4 ]' "$m"
check "root: waits between tries" '[ "$(calls "^sleep 5")" = 2 ]' "$m"
check "root: says it waits, once" '[ "$(grep -c "waiting up to 20 seconds" out)" = 1 ]' "$m"
check "root: updates, then installs the missing packages" \
  'grep -q "update -qq" calls && grep -q "install -y -qq --no-install-recommends .*libwebkitgtk-6.0-dev" calls' "$m"
check "root: installs debian/control's Build-Depends and the packages its Depends names" \
  'grep -q "install .* cmake .*libsoup-3.0-dev .*gettext .*librsvg2-common" calls && ! grep -q "debhelper\|shlibs" calls' "$m"
check "root: of alternatives, the first the release has" \
  'grep -q " libboost-url-dev " calls && ! grep -q "libboost-url1.81-dev\||" calls' "$m"
check "root: apt-get's chatter stays out of sight" '! grep -q "chatter" out err' "$m"
check "root: nothing on the error output" '[ ! -s err ]' "$m"

# A user with sudo.
m="$(machine 1000 sudo 0 missing "")"; run "$m"
check "sudo: succeeds" '[ "$(cat status)" = 0 ]' "$m"
check "sudo: every apt-get through sudo" '[ "$(calls "apt-get as sudo")" = 2 ] && [ "$(calls "as self")" = 0 ]' "$m"
check "sudo: the environment reaches apt-get past sudo" '[ "$(calls "DEBIAN_FRONTEND=noninteractive")" = 2 ]' "$m"
check "sudo: no wait without a lock" '[ "$(calls "^sleep")" = 0 ] && ! grep -q waiting out' "$m"

# A release (Debian 12) that has Boost.URL only in its versioned package.
m="$(machine 0 no-sudo 0 missing "" "libboost-url1.81-dev")"; run "$m"
check "older release: succeeds" '[ "$(cat status)" = 0 ]' "$m"
check "older release: the versioned alternative" \
  'grep -q " libboost-url1.81-dev " calls && ! grep -q "libboost-url-dev" calls' "$m"

# A user without sudo: nothing to run, and word of what to do.
m="$(machine 1000 no-sudo 0 missing "")"; run "$m"
check "no sudo: fails" '[ "$(cat status)" = 1 ]' "$m"
check "no sudo: runs nothing" '[ "$(calls apt-get)" = 0 ]' "$m"
check "no sudo: says what to do" 'grep -q "Run scripts/setup.sh as root, install sudo" err && grep -q "apt-get install .*cmake" err' "$m"
check "no sudo: a command that runs as given" '! grep -q "|" err' "$m"

# A lock that never frees: a bounded wait, then what to do.
m="$(machine 0 no-sudo always missing "")"; run "$m"
check "held: fails" '[ "$(cat status)" = 1 ]' "$m"
check "held: gives up after the limit" '[ "$(calls "apt-get")" = 5 ] && [ "$(calls "^sleep")" = 4 ]' "$m"
check "held: says so" 'grep -q "still holds apt.s lock after 20 seconds" err && grep -q "Could not get lock" err' "$m"

# Another failure: shown as apt-get said it, at once.
m="$(machine 0 no-sudo 0 missing "E: Unable to locate package libfoo")"; run "$m"
check "failure: fails" '[ "$(cat status)" = 1 ]' "$m"
check "failure: apt-get's words" 'grep -q "Unable to locate package libfoo" err' "$m"
check "failure: no wait" '[ "$(calls "^sleep")" = 0 ] && [ "$(calls apt-get)" = 1 ]' "$m"

# Nothing missing: nothing to do, even without root or sudo.
m="$(machine 1000 no-sudo 0 installed "")"; run "$m"
check "installed: succeeds quietly" '[ "$(cat status)" = 0 ] && [ ! -s out ] && [ ! -s err ] && [ "$(calls apt-get)" = 0 ]' "$m"

[ "$failures" -eq 0 ] && echo "setup.sh: all cases passed"
exit $(( failures > 0 ))
