#!/usr/bin/env bash
# Runs a Windows program under Wine, in a prefix of the build tree's own (never the user's home).
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# Exits 77 (a skipped test) when this machine cannot run the program's kind of code at all.
set -euo pipefail
prefix=$1
shift

export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko installers waiting for an answer.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

case "$(file -b "$1")" in
  PE32+*) loader=/usr/lib/wine/wine64 ;;
  *) loader=/usr/lib/wine/wine ;;
esac
if ! "$loader" --version >/dev/null 2>&1; then
  echo "skipped: this machine cannot run $loader (32-bit x86 code disabled in the kernel?)" >&2
  exit 77
fi
export WINELOADER=$loader

# Prepared once per prefix; a lock keeps parallel tests from preparing it twice.
mkdir -p "$prefix"
if [ ! -e "$prefix/.ready" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$prefix/.ready" ]; then
    "$loader" wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$prefix/.ready"
  fi
  exec 9>&-
fi
exec "$loader" "$@"
