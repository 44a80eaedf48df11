#!/usr/bin/env bash
# Runs a test program as the unprivileged user "nobody" when started as root, for tests that
# need file permissions to hold; started as anyone else, it runs the program as it is.
# Exits 77 (a skipped test) when root has no way to drop its rights here.
set -euo pipefail
export ZORX_FAULTS_UNPRIVILEGED=1
if [ "$(id -u)" -ne 0 ]; then exec "$@"; fi
if ! id nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
  echo "skipped: no user nobody or no setpriv to run as it" >&2
  exit 77
fi
as_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
# From / with the common temporary folder: the build folder may be closed to nobody.
cd /
export TMPDIR=/tmp
if ! "${as_nobody[@]}" test -x "$1"; then
  echo "skipped: nobody cannot reach $1 (a folder on its way is closed to others)" >&2
  exit 77
fi
exec "${as_nobody[@]}" "$@"
