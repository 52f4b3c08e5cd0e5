#!/usr/bin/env bash
# Usage: no_test_actions.sh DEFAULT_BUILD TEST_BUILD
# The development actions' names and classes must appear in the test build and nowhere in the
# default one.
set -u
default="$1"
with_hooks="$2"
markers=(test-eval test-state test-browser-window test-command test-timed-requests)
status=0
for marker in "${markers[@]}"; do
  # A name ends its string; `strings` may join a printable byte before it.
  pattern="(^|[^a-z-])$marker\$"
  if ! strings "$with_hooks" | grep -qE -- "$pattern"; then
    echo "the test build has no \"$marker\": the check cannot see the actions"; status=1
  fi
  if strings "$default" | grep -qE -- "$pattern"; then
    echo "the default build carries \"$marker\""; status=1
  fi
done
if nm -C "$default" | grep -q 'gtkui::\(\(Browser\)\?TestHooks\|TimedRequestHooks\)'; then
  echo "the default build carries the test hooks' code"; status=1
fi
if ! nm -C "$with_hooks" | grep -q 'gtkui::TestHooks'; then
  echo "the test build's symbols show no test hooks: the check cannot see them"; status=1
fi
[ "$status" -eq 0 ] && echo "1 passed, 0 failed"
exit "$status"
