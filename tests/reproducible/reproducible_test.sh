#!/usr/bin/env bash
# Two release builds from two copies of the source in different folders must give byte-identical
# files in dist/ (the Windows launcher and archive-digest.exe, and the native two in dist/linux/),
# with the same dist/SHA256SUMS.
#
# reproducible_test.sh SOURCE_DIR
#
# Each copy holds the files git sees in SOURCE_DIR's work tree (tracked ones as they are now, with
# uncommitted changes, and new files not ignored; not build/ nor dist/), so what is tested is the
# work in hand, not only the last commit. Each copy runs scripts/build.sh with -DZORX_TESTS=OFF
# (only the release targets: win32 zorx-czech and archive-digest, native release ones), the second
# one from a deeper folder of another name, at another time, in another time zone and locale.
# Everything lives in one temporary folder, removed at the end.
set -euo pipefail
# shellcheck source=../copy-source.sh
source "$(dirname "$0")/../copy-source.sh"
source_dir=$(realpath "$1")
start=$SECONDS

work=$(mktemp -d "${TMPDIR:-/tmp}/zorx-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
copies=("$work/a/zorx" "$work/second-copy/somewhere/deeper/launcher-source")

# The build must depend on nothing of the environment that differs between machines or runs.
unset SOURCE_DATE_EPOCH

for copy in "${copies[@]}"; do
  mkdir -p "$copy"
  copy_source "$source_dir" "$copy"
done

build() { # COPY TZ LOCALE
  local copy=$1 log=$1.build.log
  echo "== building in $copy"
  if ! (cd "$copy" && TZ=$2 LC_ALL=$3 bash scripts/build.sh -DZORX_TESTS=OFF) >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: the build in $copy failed" >&2
    exit 1
  fi
  sed -n '/^dist\/SHA256SUMS:/,$p' "$log"
}
build "${copies[0]}" UTC C
build "${copies[1]}" Pacific/Kiritimati C.UTF-8

dist_a=${copies[0]}/dist
dist_b=${copies[1]}/dist
failed=0
for dist in "$dist_a" "$dist_b"; do
  if ! (cd "$dist" && sha256sum --quiet -c SHA256SUMS); then
    echo "FAIL: $dist/SHA256SUMS does not match its files" >&2
    failed=1
  fi
done

files_a=$(cd "$dist_a" && find . -type f | sort)
files_b=$(cd "$dist_b" && find . -type f | sort)
if [ "$files_a" != "$files_b" ]; then
  echo "FAIL: the two dist/ folders hold different files:" >&2
  diff <(echo "$files_a") <(echo "$files_b") >&2 || true
  failed=1
fi
# Every file, named in either SHA256SUMS or not: dist/ must hold nothing unlisted that differs.
for f in $files_a; do
  [ -f "$dist_b/$f" ] || continue
  if cmp -s "$dist_a/$f" "$dist_b/$f"; then
    echo "same: dist/${f#./} ($(stat -c %s "$dist_a/$f") bytes)"
  else
    echo "FAIL: dist/${f#./} differs between the two builds; first differences" \
      "(bytes: offset, octal a, octal b):" >&2
    if [ "$f" = ./SHA256SUMS ]; then
      diff "$dist_a/$f" "$dist_b/$f" >&2 || true
    else
      cmp -l "$dist_a/$f" "$dist_b/$f" | head -n 8 >&2 || true
    fi
    failed=1
  fi
done
listed=$(cut -c67- "$dist_a/SHA256SUMS" | sort)
wanted=$(printf '%s\n' ZORX_Czech.exe archive-digest.exe linux/archive-digest linux/zorx-czech \
  expected-data-digest.txt BUILDINFO | sort)
if [ "$listed" != "$wanted" ]; then
  echo "FAIL: SHA256SUMS lists '$(echo $listed)', wanted '$(echo $wanted)'" >&2
  failed=1
fi

echo "took $((SECONDS - start)) s"
if [ $failed -ne 0 ]; then exit 1; fi
echo "PASS: dist/ is byte-identical from two copies in different folders"
