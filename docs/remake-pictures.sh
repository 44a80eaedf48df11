#!/usr/bin/env bash
# Remakes the README's pictures: the end-to-end tests of the 32-bit launcher under Wine (Windows 10
# settings) photograph the progress window and the question as they run; copied here from there.
#   bash docs/remake-pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
ctest --preset win32 -R '^e2e\.win10\.progress-(matching|mismatch)$'
artifacts=build/win32/tests/e2e/artifacts
cp "$artifacts/win10.progress-matching-window.png" docs/progress-window.png
cp "$artifacts/win10.progress-mismatch-question.png" docs/question.png
echo "docs/progress-window.png and docs/question.png remade"
