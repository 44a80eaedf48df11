#!/usr/bin/env bash
# Builds every configuration and runs every test: unit tests natively under ASan and UBSan, the
# Windows builds under Wine (end to end on a virtual display), the tools and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

presets=(win32 win64 release debug)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset"
done

if [ -x fuzz/run.sh ]; then fuzz/run.sh; fi

# The native debug run comes last, so its summary closes the output.
for preset in "${presets[@]}"; do
  echo "== ctest: $preset"
  ctest --preset "$preset" --parallel 2
done
