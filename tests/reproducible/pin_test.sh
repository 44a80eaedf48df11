#!/usr/bin/env bash
# What scripts/build.sh pins into the launchers, and what it shows and ships of it: its last two
# lines ("Pinned into dist/ZORX_Czech.exe (dist/expected-data-digest.txt): <digest>" and
# "  from: <source>"), dist/expected-data-digest.txt, and that file's line in dist/SHA256SUMS.
# Builds in order, in one copy of the work tree: a given digest; nothing (the placeholder, though
# the cache still holds the last pin); an archive (its MD5); nothing again; an archive named
# relatively, from a subfolder holding one of that name while the root holds another.
#
# pin_test.sh SOURCE_DIR
#
# The copy holds the files git sees in SOURCE_DIR's work tree, as reproducible_test.sh copies
# them; it lives in a temporary folder, removed at the end.
set -euo pipefail
# shellcheck source=../copy-source.sh
source "$(dirname "$0")/../copy-source.sh"
source_dir=$(realpath "$1")
start=$SECONDS

work=$(mktemp -d "${TMPDIR:-/tmp}/zorx-pin.XXXXXX")
trap 'rm -rf "$work"' EXIT
copy=$work/zorx
mkdir -p "$copy"
copy_source "$source_dir" "$copy"

archive="$work/Supported English.big"
printf 'the supported release\n' >"$archive"
archive_digest=$(md5sum "$archive" | cut -c1-32 | tr a-f A-F)
given=0123456789ABCDEF0123456789ABCDEF
placeholder=00000000000000000000000000000000

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

started_in=$copy
check() { # DESCRIPTION DIGEST SOURCE [CMAKE ARGUMENTS...], build.sh started in $started_in
  local what=$1 digest=$2 source=$3 log=$work/build.log
  shift 3
  echo "== $what"
  if ! (cd "$started_in" && bash "$copy/scripts/build.sh" -DZORX_TESTS=OFF "$@") >"$log" 2>&1; then
    cat "$log"
    fail "$what: the build failed"
    return
  fi
  local expected
  expected=$(printf '%s\n' \
    "Pinned into dist/ZORX_Czech.exe (dist/expected-data-digest.txt): $digest" \
    "  from: $source")
  if [ "$(tail -n 2 "$log")" != "$expected" ]; then
    fail "$what: the build's last lines are"$'\n'"$(tail -n 2 "$log")"$'\n'"wanted"$'\n'"$expected"
  fi
  if [ "$(cat "$copy/dist/expected-data-digest.txt")" != "$digest" ] ||
    [ "$(wc -l <"$copy/dist/expected-data-digest.txt")" != 1 ]; then
    fail "$what: dist/expected-data-digest.txt is '$(cat "$copy/dist/expected-data-digest.txt")'"
  fi
  if ! grep -q '  expected-data-digest.txt$' "$copy/dist/SHA256SUMS" ||
    ! (cd "$copy/dist" && sha256sum --quiet -c SHA256SUMS); then
    fail "$what: dist/SHA256SUMS does not cover dist/expected-data-digest.txt"
  fi
  tail -n 2 "$log"
}

check "a given digest" "$given" "given as EXPECTED_DATA_DIGEST" -DEXPECTED_DATA_DIGEST="$given"
check "nothing given after a pinned build" "$placeholder" \
  "the placeholder, which matches no archive: the launcher always asks"
check "an archive" "$archive_digest" "computed from the archive $archive" \
  -DEXPECTED_DATA_ARCHIVE="$archive"
check "nothing given again" "$placeholder" \
  "the placeholder, which matches no archive: the launcher always asks"

mkdir -p "$copy/sub folder"
printf 'the supported release\n' >"$copy/sub folder/English.big"
printf 'an archive of another release\n' >"$copy/English.big"
started_in="$copy/sub folder"
check "an archive named relatively, from a subfolder" "$archive_digest" \
  "computed from the archive $copy/sub folder/English.big" -DEXPECTED_DATA_ARCHIVE=English.big

echo "took $((SECONDS - start)) s"
if [ $failed -ne 0 ]; then exit 1; fi
echo "PASS: every build showed and shipped the digest it pinned"
