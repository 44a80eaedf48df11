#!/usr/bin/env bash
# Builds the Windows launcher (32-bit x86) and the native one, gathers them in dist/ and writes
# dist/SHA256SUMS. Extra arguments go to CMake's configure step, e.g.
# -DEXPECTED_DATA_ARCHIVE=/path/English.big or -DEXPECTED_DATA_DIGEST=<32 uppercase hex digits>;
# a pin not given this time is dropped, so a build with neither ships the placeholder. The last
# lines name the digest pinned into dist/ZORX_Czech.exe and where it came from. -DCODE_SIGN_*=...
# do not go to CMake: they sign the two Windows files (scripts/sign-release.sh) and stay out of
# CMake's cache, where they would outlive this build. A file named relatively is taken from the
# folder the command was started in, as any command takes it.
# The files are reproducible: the same source gives the same bytes from any folder, at any time
# (tests/reproducible checks it); dist/BUILDINFO names the packages that made them
# (scripts/buildinfo.sh), since other versions may give other bytes.
set -euo pipefail
started_in=$PWD
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# NAME[:TYPE]=VALUE, with VALUE taken from the starting folder if it names a file relatively.
from_start() {
  local name=${1%%=*} value=${1#*=}
  case ${name%%:*} in
  EXPECTED_DATA_ARCHIVE | CODE_SIGN_PKCS12 | CODE_SIGN_PASSWORD_FILE | CODE_SIGN_CERT | \
    CODE_SIGN_PKCS11_MODULE)
    if [[ $1 == *=* && -n $value && $value != /* ]]; then
      printf '%s=%s' "$name" "$started_in/$value"
      return
    fi
    ;;
  esac
  printf '%s' "$1"
}

configure=() sign=() split=
for arg in "$@"; do
  if [ -n "$split" ]; then # the NAME=VALUE of CMake's "-D NAME=VALUE"
    split=
    arg=$(from_start "$arg")
    if [[ $arg == CODE_SIGN_* ]]; then sign+=("$arg"); else configure+=(-D "$arg"); fi
    continue
  fi
  [[ $arg != -D?* ]] || arg=-D$(from_start "${arg#-D}")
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
  cmake --preset "$preset" -UEXPECTED_DATA_DIGEST -UEXPECTED_DATA_ARCHIVE "${configure[@]}" >/dev/null
  cmake --build --preset "$preset" --target zorx-czech archive-digest
done

rm -rf dist && mkdir -p dist/linux
cp build/win32/app/ZORX_Czech.exe build/win32/tools/archive-digest.exe dist/
cp build/release/app/zorx-czech build/release/tools/archive-digest dist/linux/
cp build/win32/expected-data-digest.txt dist/
# A release that cannot be signed is no release: no dist/ at all rather than an unsigned one.
[ ${#sign[@]} -eq 0 ] ||
  bash scripts/sign-release.sh "${sign[@]}" -- dist/ZORX_Czech.exe dist/archive-digest.exe ||
  { rm -rf dist && exit 1; }
bash scripts/buildinfo.sh build/win32 build/release >dist/BUILDINFO
(cd dist && sha256sum ZORX_Czech.exe archive-digest.exe linux/zorx-czech linux/archive-digest \
  expected-data-digest.txt BUILDINFO >SHA256SUMS)
echo "Built: $(cd dist && ls -1 ./*.exe linux/* | tr '\n' ' ')"
echo "dist/SHA256SUMS:"
sed 's/^/  /' dist/SHA256SUMS

# The pin as the launchers hold it (their UTF-16 text), not only as the configure step saw it.
pin=$(cat dist/expected-data-digest.txt)
for launcher in dist/ZORX_Czech.exe dist/linux/zorx-czech; do
  python3 -c 'import sys; sys.exit(sys.argv[2].encode("utf-16-le") not in open(sys.argv[1], "rb").read())' \
    "$launcher" "$pin" || { echo "$launcher does not hold the digest $pin" >&2; exit 1; }
done
echo "Pinned into dist/ZORX_Czech.exe (dist/expected-data-digest.txt): $pin"
echo "  from: $(cat build/win32/expected-data-digest-source.txt)"
