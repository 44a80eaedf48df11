#!/usr/bin/env bash
# Checks a signed release against its source: builds the commit unsigned, in a folder of its own,
# and compares the release with it byte for byte. A signed Windows file is compared whole: its
# signature (osslsigncode extract-signature), attached to the build's file (attach-signature),
# must give the release's file, so that no byte hides in or after the signature. The signature
# may hold only what signing puts there (scripts/signature-contents.py reads it with pefile and
# asn1crypto): one signer, its authenticated attributes, a timestamp as the only unauthenticated
# attribute, and the certificates of the signer's and the timestamp's chains. Anything else is a
# MISMATCH, named: another unauthenticated attribute, a second signer or a nested signature, a
# certificate in no chain, bytes after the signature's own encoding or after the certificate
# table. Whether the signature itself is valid is not checked here: that is Windows' job, or
# `osslsigncode verify`.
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
# it, a file or folder in the release the build does not make, and any symbolic link are each a
# MISMATCH, named as sha256sum names it (a line break as \n, a backslash as \\); so are CRLF
# line breaks in SHA256SUMS. Where a file differs, the packages whose versions differ from the
# release's BUILDINFO are named too: another compiler gives other bytes.
# Nothing read from the release is expanded by the shell or followed through a link.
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
  releases+=("$(realpath -- "$1")")
  shift
done
[ "${1:-}" != -- ] || shift
[ ${#releases[@]} -ne 0 ] || usage
if ! id=$(git -C "$root" rev-parse --verify --quiet --end-of-options "$commit^{commit}"); then
  echo "check-signed-release: not a commit: $commit" >&2
  exit 2
fi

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
git -C "$root" archive --format=tar "$id" | tar -x -C "$work/source"
short=$(git -C "$root" rev-parse --short "$id")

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

# shown NAME: the name as sha256sum writes it, a backslash, a line break and a carriage return
# escaped, and any other control character as \xHH: a name with a line break is one name.
shown() {
  local s=${1//\\/\\\\} code hex c
  s=${s//$'\n'/\\n}
  s=${s//$'\r'/\\r}
  for code in {1..31} 127; do
    printf -v hex %02x "$code"
    printf -v c %b "\\x$hex"
    s=${s//"$c"/\\x$hex}
  done
  printf '%s' "$s"
}

# unescape NAME: a name of a SHA256SUMS line that begins with a backslash, as sha256sum escapes it,
# into $unescaped; returns 1 for an escape sha256sum does not write.
unescape() {
  local s=$1 c
  unescaped=
  while [ -n "$s" ]; do
    c=${s:0:1} s=${s:1}
    if [ "$c" = "\\" ]; then
      c=${s:0:1} s=${s:1}
      case $c in
      n) c=$'\n' ;;
      r) c=$'\r' ;;
      "\\") ;;
      *) return 1 ;;
      esac
    fi
    unescaped+=$c
  done
}

# entries DIR: each file, folder and symbolic link under DIR, as "TYPE NAME", NUL-terminated, in
# find's letters (f a file, d a folder, l a link), sorted.
entries() { (cd "$1" && find . -mindepth 1 -printf '%y %P\0') | LC_ALL=C sort -z; }

# compare RELEASE BUILT: prints a line for each file, MISMATCH lines on standard error; returns 1
# on any mismatch. Nothing of the release is followed through a symbolic link or read unless it is
# a file where the build has one.
compare() {
  local release=$1 built=$2 bad=0 differs=0 name line n=0 file how entry type crlf=0 source differs_how rc
  local LC_ALL=C # names are bytes
  mismatch() {
    echo "MISMATCH: $*" >&2
    bad=1
  }
  declare -A listed=() made=() kind=()
  while IFS= read -r -d '' entry; do made[${entry#? }]=${entry%% *}; done < <(entries "$built")
  while IFS= read -r -d '' entry; do kind[${entry#? }]=${entry%% *}; done < <(entries "$release")
  if [ "${kind[SHA256SUMS]:-}" = f ]; then
    while IFS= read -r line || [ -n "$line" ]; do
      n=$((n + 1))
      if [[ $line == *$'\r' ]]; then
        line=${line%$'\r'}
        [ $crlf -ne 0 ] || crlf=$n
      fi
      if [[ $line =~ ^(\\?)([0-9a-f]{64})\ [\ *](.+)$ ]] &&
        { [ -z "${BASH_REMATCH[1]}" ] || unescape "${BASH_REMATCH[3]}"; }; then
        name=${BASH_REMATCH[3]}
        [ -z "${BASH_REMATCH[1]}" ] || name=$unescaped
        [ -z "${listed[$name]+set}" ] || mismatch "SHA256SUMS lists $(shown "$name") twice"
        listed[$name]=${BASH_REMATCH[2]}
      else
        mismatch "SHA256SUMS, line $n: not a checksum line"
      fi
    done <"$release/SHA256SUMS"
    # bash's read drops a NUL byte: the line it gives is not the one sha256sum -c reads.
    [ "$(tr -cd '\000' <"$release/SHA256SUMS" | wc -c)" -eq 0 ] || mismatch "SHA256SUMS holds a NUL byte"
    if [ $crlf -ne 0 ]; then
      mismatch "SHA256SUMS has CRLF line breaks (a carriage return ends line $crlf), which sha256sum -c takes as part of the names"
    fi
  fi
  while IFS= read -r -d '' name; do
    file=$release/$name
    case ${kind[$name]:-} in
    f) ;;
    '')
      mismatch "$(shown "$name"): missing from the release"
      continue
      ;;
    *) continue ;; # named below
    esac
    if [ "$name" = SHA256SUMS ]; then
      # Its lines are checked against the files: the signed ones' sums are not the build's.
      echo "present: SHA256SUMS, each of its lines checked"
      continue
    fi
    if [ -z "${listed[$name]+set}" ]; then
      mismatch "$name: no line in the release's SHA256SUMS"
    elif [ "$(sha256sum <"$file" | cut -c1-64)" != "${listed[$name]}" ]; then
      mismatch "$name: not the file the release's SHA256SUMS lists"
    fi
    # A signature may hold only what signing puts there; anything else is named, and the file
    # compared no further.
    if [[ $name == *.exe ]]; then
      rc=0
      /usr/bin/python3 "$root/scripts/signature-contents.py" "$file" >"$work/contents" \
        2>"$work/contents.log" || rc=$?
      if [ $rc -ne 0 ]; then
        if [ -s "$work/contents" ]; then
          while IFS= read -r line; do mismatch "$name: $line"; done <"$work/contents"
        else
          mismatch "$name: its signature cannot be read: $(grep -v '^[[:space:]]*$' "$work/contents.log" | tail -n 1)"
        fi
        continue
      fi
    fi
    # A signed file is compared whole: the release's signature attached to the build must give
    # the release's bytes, so that nothing hides in or after the signature. osslsigncode's own
    # verdict on the signature (it verifies against this machine's authorities) does not matter.
    source=$built/$name how="as it is" differs_how="$name, as it is, differs from the build of the source"
    rm -f "$work/signature" "$work/attached.exe"
    if [[ $name == *.exe ]] && osslsigncode extract-signature -in "$file" -out "$work/signature" \
      >/dev/null 2>&1; then
      osslsigncode attach-signature -sigin "$work/signature" -in "$source" \
        -out "$work/attached.exe" >"$work/attach.log" 2>&1 || true
      if [ ! -f "$work/attached.exe" ]; then
        mismatch "$name: its signature cannot be attached to the build of the source:" \
          "$(grep -v '^[[:space:]]*$' "$work/attach.log" | tail -n 1)"
        differs=1
        continue
      fi
      source=$work/attached.exe how="the build of the source with the release's signature attached"
      differs_how="$name differs from the build of the source with the release's signature attached"
    fi
    if cmp -s "$file" "$source"; then
      echo "same: $name, $how"
    else
      mismatch "$differs_how"
      differs=1
    fi
  done < <(for name in "${!made[@]}"; do
    [ "${made[$name]}" != f ] || printf '%s\0' "$name"
  done | LC_ALL=C sort -z)
  while IFS= read -r -d '' name; do
    if [ "$name" = SHA256SUMS ]; then
      mismatch "SHA256SUMS lists itself"
    elif [ "${made[$name]:-}" != f ]; then
      mismatch "$(shown "$name"): listed in the release's SHA256SUMS, but the source builds no such file"
    fi
  done < <(for name in "${!listed[@]}"; do printf '%s\0' "$name"; done | LC_ALL=C sort -z)
  while IFS= read -r -d '' entry; do
    type=${entry%% *} name=${entry#? }
    [ "$type" != "${made[$name]:-}" ] || continue
    if [ "$type" = l ]; then
      mismatch "$(shown "$name"): a symbolic link"
    elif [ -n "${made[$name]:-}" ]; then
      mismatch "$(shown "$name"): not a $([ "${made[$name]}" = d ] && echo folder || echo file) in the release"
    elif [ "$type" = d ]; then
      mismatch "$(shown "$name")/: a folder the source's build does not make"
    else
      mismatch "$(shown "$name"): in the release, but the source builds no such file"
    fi
  done < <(entries "$release")
  if [ $differs -eq 1 ]; then
    tools "$release/BUILDINFO" "$built/BUILDINFO" "${kind[BUILDINFO]:-}"
  fi
  return $bad
}

# tools RELEASE_BUILDINFO BUILT_BUILDINFO TYPE: names each package whose version differs; TYPE is
# that of the release's BUILDINFO, read only if it is a file.
tools() {
  if [ "$3" != f ]; then
    echo "  the release has no BUILDINFO file: the tools that built it are unknown" >&2
    return
  fi
  declare -A theirs=() ours=()
  local package version named=0
  while read -r package version || [ -n "$package" ]; do
    [ -z "$package" ] || theirs[$package]=$version
  done <"$1"
  while read -r package version; do ours[$package]=$version; done <"$2"
  while IFS= read -r -d '' package; do
    if [ "${theirs[$package]:-}" != "${ours[$package]:-}" ]; then
      echo "  another version: $(shown "$package") $(shown "${theirs[$package]:-none}") in the release," \
        "${ours[$package]:-none} here" >&2
      named=1
    fi
  done < <(for package in "${!theirs[@]}" "${!ours[@]}"; do printf '%s\0' "$package"; done |
    LC_ALL=C sort -zu)
  [ $named -eq 1 ] || echo "  the release's BUILDINFO names the tools used here" >&2
}

# One build for each pin the releases hold.
declare -A built=()
failed=0
for release in "${releases[@]}"; do
  pin=() key=given
  if [ $pinned -eq 0 ]; then
    digest=
    # A link is no pin (and a MISMATCH, named below).
    if [ -f "$release/expected-data-digest.txt" ] && [ ! -L "$release/expected-data-digest.txt" ]; then
      digest=$(head -n 1 "$release/expected-data-digest.txt")
    fi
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
