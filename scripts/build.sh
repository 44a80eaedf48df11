#!/usr/bin/env bash
# Builds the Windows launcher (32-bit x86) and the native one, and gathers the Windows files in
# dist/. Extra arguments go to CMake's configure step, e.g. -DEXPECTED_DATA_ARCHIVE=/path/English.big
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

for preset in win32 release; do
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" --target zorx-czech archive-digest
done

rm -rf dist && mkdir -p dist/linux
cp build/win32/app/ZORX_Czech.exe build/win32/tools/archive-digest.exe dist/
cp build/release/app/zorx-czech build/release/tools/archive-digest dist/linux/
echo "Built: $(cd dist && ls -1 ./*.exe linux/* | tr '\n' ' ')"
