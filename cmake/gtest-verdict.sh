#!/usr/bin/env bash
# Runs a GoogleTest program (under Wine) and passes it only on GoogleTest's own verdict as well as
# its exit code. Where 32-bit code runs emulated, Wine can end such a program at its first failing
# check, while it reports the failure to a debugger, with any exit code at all, 0 included.
# Exit code 77 (nothing could be run: skipped) passes through.
# Usage: gtest-verdict.sh COMMAND [ARGS...]
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] || exit "$rc"
if grep -qE '^\[  FAILED  \]|: Failure'$'\r''?$' "$log"; then
  echo "gtest-verdict: a check failed, yet the program ended with exit code 0" >&2
  exit 1
fi
if ! grep -qE '^\[  PASSED  \]' "$log"; then
  echo "gtest-verdict: the program ended with exit code 0 before GoogleTest's verdict" >&2
  exit 1
fi
exit 0
