#!/usr/bin/env bash
# Remakes the README's pictures as a Czech player sees them: the end-to-end cases of the 32-bit
# launcher under Wine (Windows 10 settings, the Czech locale, Wine's own fonts) photograph the
# progress window and the question as they run; copied here from there.
#   bash docs/remake-pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
driver=tests/e2e/launcher_e2e.py
config=build/win32/tests/e2e/e2e-config.json
artifacts=build/win32/tests/e2e/artifacts
# The driver names its cases when asked for none.
cases=" $({ python3 "$driver" 2>&1 || true; } | sed -n 's/^cases: //p') "

# picture CASE PHOTO FILE: runs the case, copies its photo (window, question) to docs/FILE.
picture() {
  local case=$1 photo=$2 file=$3
  if [[ $cases != *" $case "* ]]; then
    echo "the end-to-end tests have no case $case for docs/$file" >&2
    exit 1
  fi
  local made=$artifacts/win10-cs.$case-$photo.png output
  rm -f "$made"
  if ! output=$(python3 "$driver" "$config" "$case" --windows win10 --locale cs_CZ.UTF-8 2>&1); then
    echo "$output" >&2
    echo "the case $case failed; docs/$file not remade" >&2
    exit 1
  fi
  if [ ! -f "$made" ]; then
    echo "the case $case took no photo $made for docs/$file" >&2
    exit 1
  fi
  cp "$made" "docs/$file"
  echo "docs/$file remade"
}

picture progress-matching window progress-window.png
picture progress-mismatch question question.png
picture progress-scale-200 window progress-window-200.png
