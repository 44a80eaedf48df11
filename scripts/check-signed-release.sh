#!/usr/bin/env bash
# Checks a signed release against its source: builds the commit unsigned, in a folder of its own,
# and compares every file of the release with it, the Windows files with their signature removed
# (osslsigncode remove-signature). The signature itself is not checked here: that is Windows' job,
# or `osslsigncode verify`.
#
# check-signed-release.sh [-C COMMIT] RELEASE_DIR... [-- BUILD SETTINGS...]
#
# RELEASE_DIR holds the release as build.sh left it in dist/, SHA256SUMS included. COMMIT is the
# commit it was built from (default: HEAD of this work tree). The build settings are those the
# release was built with, signing settings left out: -DEXPECTED_DATA_DIGEST=... or
# -DEXPECTED_DATA_ARCHIVE=..., since the pinned digest is part of the launcher.
# Exit code 0 when every release matches, 1 otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

commit=HEAD
if [ "${1:-}" = -C ]; then
  commit=$2
  shift 2
fi
releases=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  releases+=("$(realpath "$1")")
  shift
done
[ "${1:-}" != -- ] || shift
if [ ${#releases[@]} -eq 0 ]; then
  echo "usage: $0 [-C COMMIT] RELEASE_DIR... [-- BUILD SETTINGS...]" >&2
  exit 2
fi
for setting in "$@"; do
  case $setting in
  -DCODE_SIGN_*)
    echo "check-signed-release: the check builds unsigned; leave out $setting" >&2
    exit 2
    ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/check-signed-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/source"
git -C "$root" archive --format=tar "$commit" | tar -x -C "$work/source"
echo "== building $(git -C "$root" rev-parse --short "$commit") unsigned in $work/source"
if ! (cd "$work/source" && bash scripts/build.sh -DZORX_TESTS=OFF "$@") >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "check-signed-release: the build of $commit failed" >&2
  exit 1
fi
built=$work/source/dist

failed=0
for release in "${releases[@]}"; do
  echo "== $release"
  if ! (cd "$release" && sha256sum --quiet -c SHA256SUMS); then
    echo "MISMATCH: the files do not match the release's own SHA256SUMS" >&2
    failed=1
    continue
  fi
  while read -r _ name; do
    name=${name#\*}
    if [ ! -f "$built/$name" ]; then
      echo "MISMATCH: $name: the source builds no such file" >&2
      failed=1
      continue
    fi
    file=$release/$name
    how="as it is"
    rm -f "$work/signature"
    if [[ $name == *.exe ]] && osslsigncode extract-signature -in "$file" -out "$work/signature" \
      >/dev/null 2>&1; then
      rm -f "$work/unsigned.exe"
      osslsigncode remove-signature -in "$file" -out "$work/unsigned.exe" >/dev/null
      file=$work/unsigned.exe
      how="with its signature removed"
    fi
    if cmp -s "$file" "$built/$name"; then
      echo "same: $name, $how"
    else
      echo "MISMATCH: $name, $how, differs from the build of the source" >&2
      failed=1
    fi
  done <"$release/SHA256SUMS"
done
if [ $failed -ne 0 ]; then
  echo "check-signed-release: FAILED" >&2
  exit 1
fi
echo "check-signed-release: every file is the source's build"
