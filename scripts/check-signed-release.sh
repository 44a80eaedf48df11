#!/usr/bin/env bash
# Checks a signed release against its source: builds the commit unsigned, in a folder of its own,
# and compares the release with it, the Windows files with their signature removed
# (osslsigncode remove-signature). The signature itself is not checked here: that is Windows' job,
# or `osslsigncode verify`.
#
# check-signed-release.sh [-C COMMIT] RELEASE_DIR... [-- BUILD SETTINGS...]
#
# RELEASE_DIR holds the release as build.sh left it in dist/. COMMIT is the commit it was built
# from (default: HEAD of this work tree). The build settings are those the release was built
# with, signing settings left out. The pinned digest is part of the launcher: without
# -DEXPECTED_DATA_DIGEST=... or -DEXPECTED_DATA_ARCHIVE=... the release's own
# expected-data-digest.txt gives it. Relative files are taken from the current folder.
#
# The files compared are those the source's build makes, never only those the release lists: a
# file missing from the release, one without its line in the release's SHA256SUMS or not matching
# it, and a file in the release the build does not make are each a MISMATCH, named. Where a file
# differs, the packages whose versions differ from the release's BUILDINFO are named too: another
# compiler gives other bytes.
# Exit code 0 when every release matches, 1 otherwise, 2 for a wrong command line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: $0 [-C COMMIT] RELEASE_DIR... [-- BUILD SETTINGS...]" >&2
  exit 2
}
commit=HEAD
if [ "${1:-}" = -C ]; then
  [ $# -ge 2 ] || usage
  commit=$2
  shift 2
fi
releases=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  if [ ! -d "$1" ]; then
    echo "check-signed-release: no such folder: $1" >&2
    exit 2
  fi
  releases+=("$(realpath "$1")")
  shift
done
[ "${1:-}" != -- ] || shift
[ ${#releases[@]} -ne 0 ] || usage

# The settings as -DNAME=VALUE, an archive's name made absolute: the build runs elsewhere.
settings=() pinned=0
while [ $# -gt 0 ]; do
  setting=$1
  shift
  if [ "$setting" = -D ] && [ $# -gt 0 ]; then # CMake's "-D NAME=VALUE"
    setting=-D$1
    shift
  fi
  name=${setting%%=*}
  name=${name%%:*}
  value=${setting#*=}
  case $name in
  -DCODE_SIGN_*)
    echo "check-signed-release: the check builds unsigned; leave out $setting" >&2
    exit 2
    ;;
  -DEXPECTED_DATA_ARCHIVE)
    pinned=1
    if [[ $setting == *=* && -n $value && $value != /* ]]; then
      setting=${setting%%=*}=$PWD/$value
    fi
    ;;
  -DEXPECTED_DATA_DIGEST) pinned=1 ;;
  esac
  settings+=("$setting")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/check-signed-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/source"
git -C "$root" archive --format=tar "$commit" | tar -x -C "$work/source"
short=$(git -C "$root" rev-parse --short "$commit")

# build_source NAME [SETTINGS...]: dist/ of the source's unsigned build, kept as $work/NAME.
build_source() {
  local name=$1
  shift
  local shown
  shown=$(printf ' %s' "${settings[@]}" "$@")
  shown=${shown# }
  echo "== building $short unsigned in $work/source${shown:+ ($shown)}"
  if ! (cd "$work/source" && bash scripts/build.sh -DZORX_TESTS=OFF "${settings[@]}" "$@") \
    >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "check-signed-release: the build of $commit failed" >&2
    exit 1
  fi
  mv "$work/source/dist" "$work/$name"
}

# compare RELEASE BUILT: prints a line for each file, MISMATCH lines on standard error; returns 1
# on any mismatch.
compare() {
  local release=$1 built=$2 bad=0 differs=0 name line n=0 file how
  mismatch() {
    echo "MISMATCH: $*" >&2
    bad=1
  }
  declare -A listed=() made=()
  if [ -f "$release/SHA256SUMS" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
      n=$((n + 1))
      if [[ $line =~ ^([0-9a-f]{64})\ [\ *](.+)$ ]]; then
        name=${BASH_REMATCH[2]}
        [ -z "${listed[$name]+set}" ] || mismatch "SHA256SUMS lists $name twice"
        listed[$name]=${BASH_REMATCH[1]}
      else
        mismatch "SHA256SUMS, line $n: not a checksum line"
      fi
    done <"$release/SHA256SUMS"
  fi
  while IFS= read -r name; do
    made[$name]=1
    if [ ! -f "$release/$name" ]; then
      mismatch "$name: missing from the release"
      continue
    fi
    if [ "$name" = SHA256SUMS ]; then
      # Its lines are checked against the files: the signed ones' sums are not the build's.
      echo "present: SHA256SUMS, each of its lines checked"
      continue
    fi
    file=$release/$name
    if [ -z "${listed[$name]+set}" ]; then
      mismatch "$name: no line in the release's SHA256SUMS"
    elif [ "$(sha256sum <"$file" | cut -c1-64)" != "${listed[$name]}" ]; then
      mismatch "$name: not the file the release's SHA256SUMS lists"
    fi
    how="as it is"
    rm -f "$work/signature" "$work/unsigned.exe"
    if [[ $name == *.exe ]] && osslsigncode extract-signature -in "$file" -out "$work/signature" \
      >/dev/null 2>&1; then
      osslsigncode remove-signature -in "$file" -out "$work/unsigned.exe" >/dev/null
      file=$work/unsigned.exe
      how="with its signature removed"
    fi
    if cmp -s "$file" "$built/$name"; then
      echo "same: $name, $how"
    else
      mismatch "$name, $how, differs from the build of the source"
      differs=1
    fi
  done < <(cd "$built" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  for name in "${!listed[@]}"; do
    [ -n "${made[$name]+set}" ] ||
      mismatch "$name: listed in the release's SHA256SUMS, but the source builds no such file"
  done
  while IFS= read -r name; do
    [ -n "${made[$name]+set}" ] || mismatch "$name: in the release, but the source builds no such file"
  done < <(cd "$release" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  if [ $differs -eq 1 ]; then
    tools "$release/BUILDINFO" "$built/BUILDINFO"
  fi
  return $bad
}

# tools RELEASE_BUILDINFO BUILT_BUILDINFO: names each package whose version differs.
tools() {
  if [ ! -f "$1" ]; then
    echo "  the release has no BUILDINFO: the tools that built it are unknown" >&2
    return
  fi
  declare -A theirs=() ours=()
  local package version named=0
  while read -r package version; do theirs[$package]=$version; done <"$1"
  while read -r package version; do ours[$package]=$version; done <"$2"
  for package in $(printf '%s\n' "${!theirs[@]}" "${!ours[@]}" | LC_ALL=C sort -u); do
    if [ "${theirs[$package]:-}" != "${ours[$package]:-}" ]; then
      echo "  another version: $package ${theirs[$package]:-none} in the release," \
        "${ours[$package]:-none} here" >&2
      named=1
    fi
  done
  [ $named -eq 1 ] || echo "  the release's BUILDINFO names the tools used here" >&2
}

# One build for each pin the releases hold.
declare -A built=()
failed=0
for release in "${releases[@]}"; do
  pin=() key=given
  if [ $pinned -eq 0 ]; then
    digest=$(head -n 1 "$release/expected-data-digest.txt" 2>/dev/null || true)
    if [[ $digest =~ ^[0-9A-F]{32}$ ]]; then
      pin=("-DEXPECTED_DATA_DIGEST=$digest") key=$digest
    else
      key=none
    fi
  fi
  if [ -z "${built[$key]+set}" ]; then
    name=built-${#built[@]}
    build_source "$name" "${pin[@]}"
    built[$key]=$work/$name
  fi
  echo "== $release"
  case $key in
  given) echo "pin: as the settings give it" ;;
  none) echo "pin: none in the release's expected-data-digest.txt, so the placeholder's" ;;
  *) echo "pin: $key, from the release's expected-data-digest.txt" ;;
  esac
  compare "$release" "${built[$key]}" || failed=1
done
if [ $failed -ne 0 ]; then
  echo "check-signed-release: FAILED" >&2
  exit 1
fi
echo "check-signed-release: every file is the source's build, and the release holds no other"
