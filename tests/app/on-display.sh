#!/usr/bin/env bash
# Runs a command on a virtual display of its own: Xvfb picks a free number and tells it through a
# pipe, so that tests running at the same time never take the same one.
# Usage: on-display.sh COMMAND [ARGS...]
set -euo pipefail
pipe=$(mktemp -u)
mkfifo "$pipe"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$pipe" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$pipe"' EXIT
# Up to the line's end: Xvfb writes the number and the line end separately.
if ! read -r -t 30 number <"$pipe" || [ -z "$number" ]; then
  echo "Xvfb did not start (no display number within 30 s)" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
