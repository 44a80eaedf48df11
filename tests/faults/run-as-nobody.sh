#!/usr/bin/env bash
# Runs a test program as an unprivileged user ("nobody", else any user that is not root) when
# started as root, for tests that need file permissions to hold; started as anyone else, it runs
# the program as it is.
# The build folder may lie under a folder closed to others (a clone in root's home), so the
# program is copied to a folder of its own under /tmp that the user can reach, run from there,
# and the folder is removed afterwards, however the run ends.
# Exits 77 (a skipped test) only when there is no unprivileged user at all, or no way to become
# one (setpriv, runuser or python3).
# Usage: run-as-nobody.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
export ZORX_FAULTS_UNPRIVILEGED=1
if [ "$(id -u)" -ne 0 ]; then exec "$@"; fi

user=
if id nobody >/dev/null 2>&1; then
  user=nobody
else
  user=$(getent passwd | awk -F: '$3 != 0 { print $1; exit }')
fi
if [ -z "$user" ]; then
  echo "skipped: no unprivileged user to run as" >&2
  exit 77
fi
uid=$(id -u "$user")
gid=$(id -g "$user")
if command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
elif command -v runuser >/dev/null; then
  as_user=(runuser -u "$user" --)
elif command -v python3 >/dev/null; then
  as_user=(python3 -c 'import os, sys
os.setgroups([]); os.setgid(int(sys.argv[2])); os.setuid(int(sys.argv[1]))
os.execv(sys.argv[3], sys.argv[3:])' "$uid" "$gid")
else
  echo "skipped: no setpriv, runuser or python3 to become $user" >&2
  exit 77
fi

program=$1
shift
copy=$(mktemp -d /tmp/zorx-as-nobody.XXXXXX)
trap 'rm -rf "$copy"' EXIT
chmod 755 "$copy"
cp "$program" "$copy/"
chmod 755 "$copy/$(basename "$program")"
# From the copy's folder, with the common temporary folder for the test's own files.
cd "$copy"
export TMPDIR=/tmp
status=0
"${as_user[@]}" "$copy/$(basename "$program")" "$@" || status=$?
exit $status
