#!/usr/bin/env bash
# Runs the real archive-digest (natively, or under Wine when RUNNER starts with the emulator)
# against md5sum and rhash on files of the padding and chunk boundaries, on programs nobody made
# for this test, on a Czech file name and on standard input from a file and from a pipe.
# Usage: check-archive-digest.sh WORKDIR RUNNER... (RUNNER ends with the archive-digest program)
set -uo pipefail
work=$1
shift
runner=("$@")
export LC_ALL=C.UTF-8

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# A program that is not ours and not made for the test, copied in so every name is relative.
cp "$(command -v md5sum)" md5sum.bin
cp "$(command -v rhash)" rhash.bin
pattern() { yes 'zorx czech launcher 0123456789' | head -c "$1"; }
files=(md5sum.bin rhash.bin)
for size in 0 1 55 56 63 64 65 262143 262144 262145 3145735; do
  pattern "$size" >"size-$size.bin"
  files+=("size-$size.bin")
done
czech='Čeština žluťoučký kůň.big'
pattern 100000 >"$czech"
files+=("$czech")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
upper() { sed -E 's/^[0-9a-f]{32}/\U&/'; }

# Exits 77 when the runner cannot run here; every later run would be skipped as well.
run() {
  "${runner[@]}" "$@"
  local rc=$?
  [ $rc -eq 77 ] && exit 77
  return $rc
}

expected=$(md5sum -- "${files[@]}" | upper)
actual=$(run "${files[@]}") || fail "MD5 run exited $?"
[ "$actual" == "$expected" ] || fail "MD5 differs from md5sum:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"

expected=$(rhash --md4 -- "${files[@]}" | upper)
actual=$(run --md4 "${files[@]}") || fail "MD4 run exited $?"
[ "$actual" == "$expected" ] || fail "MD4 differs from rhash --md4:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"

big=size-3145735.bin
expected="$(md5sum <"$big" | cut -c1-32 | upper)  -"
actual=$(run - <"$big") || fail "standard input from a file exited $?"
[ "$actual" == "$expected" ] || fail "standard input from a file: $actual, expected $expected"
actual=$(cat "$big" | run -) || fail "standard input from a pipe exited $?"
[ "$actual" == "$expected" ] || fail "standard input from a pipe: $actual, expected $expected"

# Standard input from a pipe written in many small pieces, longer than one read.
pieces() {
  for _ in $(seq 1 200); do pattern 5003; done
  true # yes ends by SIGPIPE
}
expected="$(pieces | md5sum | cut -c1-32 | upper)  -"
actual=$(pieces | run -) || fail "standard input from a slow pipe exited $?"
[ "$actual" == "$expected" ] || fail "standard input from a slow pipe: $actual, expected $expected"

# Inputs that are not files: natively a pipe by name, "<(...)", devices, a socket, a folder;
# under Wine the NUL device. Pipes give md5sum's digest, the rest one error line each.
if [ ${#runner[@]} -eq 1 ]; then
  expected="$(printf abc | md5sum | cut -c1-32 | upper)  /dev/fd/63"
  actual=$(bash -c '"$0" <(printf abc)' "${runner[0]}") || fail "process substitution exited $?"
  [ "$actual" == "$expected" ] || fail "process substitution: $actual, expected $expected"

  mkfifo named.pipe
  pattern 300000 >named.pipe &
  writer=$!
  expected=$(pattern 300000 | md5sum | sed 's/-$/named.pipe/' | upper)
  actual=$(timeout 60 "${runner[@]}" named.pipe) || fail "a named pipe exited $?"
  [ "$actual" == "$expected" ] || fail "a named pipe: $actual, expected $expected"
  # A writer still waiting for its reader (the run failed) is not left behind.
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null

  expected="$(md5sum </dev/null | cut -c1-32 | upper)  -"
  actual=$(run - </dev/null) || fail "standard input from /dev/null exited $?"
  [ "$actual" == "$expected" ] || fail "standard input from /dev/null: $actual, expected $expected"

  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/a.socket"
  mkdir -p a.folder
  specials=(/dev/zero /dev/null a.socket a.folder)
  reasons=("It is a character device" "It is a character device" "It is a socket" "Is a directory")
else
  specials=(NUL)
  reasons=("It is a character device")
fi
for i in "${!specials[@]}"; do
  special=${specials[$i]}
  timeout 60 "${runner[@]}" size-1.bin "$special" size-64.bin >out.txt 2>err.txt
  rc=$?
  [ $rc -eq 1 ] || fail "$special: exit code $rc, expected 1"
  expected=$(md5sum size-1.bin size-64.bin | upper)
  [ "$(cat out.txt)" == "$expected" ] || fail "$special: output $(cat out.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] &&
    grep -qF "archive-digest: $special: Cannot open file " err.txt &&
    grep -qF "${reasons[$i]}" err.txt || fail "$special: error output $(cat err.txt)"
done

# A missing file among good ones: the others printed, one error line naming it, exit code 1.
run size-1.bin missing.big size-64.bin >out.txt 2>err.txt
rc=$?
[ $rc -eq 1 ] || fail "a missing file: exit code $rc, expected 1"
expected=$(md5sum size-1.bin size-64.bin | upper)
[ "$(cat out.txt)" == "$expected" ] || fail "a missing file: output $(cat out.txt)"
[ "$(wc -l <err.txt)" -eq 1 ] && grep -q '^archive-digest: missing.big: Cannot open file ".*missing.big"' err.txt ||
  fail "a missing file: error output $(cat err.txt)"

run >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] || fail "no arguments: exit code $rc, expected 2"

[ $failures -eq 0 ] && echo "archive-digest agrees with md5sum and rhash (${#files[@]} files)"
exit $((failures > 0))
