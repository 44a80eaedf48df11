#!/usr/bin/env bash
# Builds the Windows launcher (32-bit x86) and the native one, gathers them in dist/ and writes
# dist/SHA256SUMS. Extra arguments go to CMake's configure step, e.g.
# -DEXPECTED_DATA_ARCHIVE=/path/English.big; except -DCODE_SIGN_*=..., which sign the two Windows
# files (scripts/sign-release.sh) and stay out of CMake's cache, where they would outlive this build.
# The files are reproducible: the same source gives the same bytes from any folder, at any time
# (tests/reproducible checks it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

configure=() sign=() split=
for arg in "$@"; do
  if [ -n "$split" ]; then # the NAME=VALUE of CMake's "-D NAME=VALUE"
    split=
    if [[ $arg == CODE_SIGN_* ]]; then sign+=("$arg"); else configure+=(-D "$arg"); fi
    continue
  fi
  case $arg in
  -DCODE_SIGN_*) sign+=("${arg#-D}") ;;
  -D) split=1 ;;
  *) configure+=("$arg") ;;
  esac
done
[ -z "$split" ] || configure+=(-D)
# A key that cannot be used stops the build before it starts.
[ ${#sign[@]} -eq 0 ] || bash scripts/sign-release.sh --check "${sign[@]}"

for preset in win32 release; do
  cmake --preset "$preset" "${configure[@]}" >/dev/null
  cmake --build --preset "$preset" --target zorx-czech archive-digest
done

rm -rf dist && mkdir -p dist/linux
cp build/win32/app/ZORX_Czech.exe build/win32/tools/archive-digest.exe dist/
cp build/release/app/zorx-czech build/release/tools/archive-digest dist/linux/
# A release that cannot be signed is no release: no dist/ at all rather than an unsigned one.
[ ${#sign[@]} -eq 0 ] ||
  bash scripts/sign-release.sh "${sign[@]}" -- dist/ZORX_Czech.exe dist/archive-digest.exe ||
  { rm -rf dist && exit 1; }
(cd dist && sha256sum ZORX_Czech.exe archive-digest.exe linux/zorx-czech linux/archive-digest \
  >SHA256SUMS)
echo "Built: $(cd dist && ls -1 ./*.exe linux/* | tr '\n' ' ')"
echo "dist/SHA256SUMS:"
sed 's/^/  /' dist/SHA256SUMS
