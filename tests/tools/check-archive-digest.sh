#!/usr/bin/env bash
# Runs the real archive-digest (natively, or under Wine when RUNNER starts with the emulator)
# against md5sum and rhash on files of the padding and chunk boundaries, on programs nobody made
# for this test, on a Czech file name and on standard input from a file and from a pipe; then
# names md5sum escapes or that are not UTF-8, output that cannot be written, and (natively)
# writers of a file while it is read or before, a read error, and a file whose system reports a
# size of 0.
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
# md5sum's lines with the digest in capitals; a line of an escaped name starts with a backslash.
upper() { LC_ALL=C sed -E 's/^(\\?)([0-9a-f]{32})/\1\U\2/'; }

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

# Names: each opens the file of exactly that name, and the lines are md5sum's, escapes included,
# byte for byte. Natively: names that are not UTF-8 (beside the file whose name is their UTF-8
# reading), ISO-8859-2, and names with a line break or a backslash. Under Wine a backslash is a
# folder's separator, so its line is escaped the same way.
if [ ${#runner[@]} -eq 1 ]; then
  printf 'real data' >$'bad\xff.big'
  printf 'other' >$'bad\xef\xbf\xbd.big'
  printf 'latin 2' >$'lat1-\xe8e\xb9tina.big'
  printf 'forged' >$'x\n00000000000000000000000000000000  English.big'
  printf 'back' >'back\slash.big'
  printf 'carriage' >$'carriage\rreturn.big'
  names=($'bad\xff.big' $'bad\xef\xbf\xbd.big' $'lat1-\xe8e\xb9tina.big'
    $'x\n00000000000000000000000000000000  English.big' 'back\slash.big' $'carriage\rreturn.big')
  md5sum -- "${names[@]}" | upper >expected.txt
  run "${names[@]}" >out.txt || fail "names md5sum escapes, or not UTF-8: exit code $?"
  cmp -s out.txt expected.txt ||
    fail "names md5sum escapes, or not UTF-8:"$'\n'"$(od -c out.txt)"$'\n'"expected:"$'\n'"$(od -c expected.txt)"
  [ "$(wc -l <out.txt)" -eq ${#names[@]} ] || fail "names: not one line per file"
else
  mkdir -p sub && pattern 1000 >sub/file.bin
  expected="\\$(md5sum <sub/file.bin | cut -c1-32 | upper)  sub\\\\file.bin"
  actual=$(run 'sub\file.bin') || fail "a path with a backslash exited $?"
  [ "$actual" == "$expected" ] || fail "a path with a backslash: $actual, expected $expected"
  # Windows names cannot hold a line break: one error line, never a forged digest line.
  run $'x\n00000000000000000000000000000000  size-1.bin' >out.txt 2>err.txt
  rc=$?
  [ $rc -eq 1 ] && [ ! -s out.txt ] && [ "$(wc -l <err.txt)" -eq 1 ] ||
    fail "a name with a line break: exit code $rc, output $(cat out.txt), errors $(cat err.txt)"
fi

# Output that cannot be written: a full disk, a closed standard output. md5sum says "write
# error" and exits 1; so must the digest, and it must say it once.
for target in full closed; do
  if [ $target = full ]; then
    run size-1.bin size-64.bin >/dev/full 2>err.txt
  else
    run size-1.bin size-64.bin >&- 2>err.txt
  fi
  rc=$?
  [ $rc -eq 1 ] || fail "output to a $target target: exit code $rc, expected 1"
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -q '^archive-digest: write error: .' err.txt ||
    fail "output to a $target target: error output $(cat err.txt)"
done
run size-1.bin >/dev/full 2>/dev/full
rc=$?
[ $rc -eq 1 ] || fail "output and errors to a full disk: exit code $rc, expected 1"

# Writers and the file being read, natively. The run is stopped once it has read some of the file
# and before it reached the end, ACTION is done, and the run goes on; a run that ended too soon to
# be stopped (on a busy machine, between two looks) is tried again. With a lease (the user's own
# file), a writer that opens the file breaks it: a failure of that file, never a digest, and the writer is let in at once, not after
# the system's lease-break time of 45 seconds; a change of mode alone is no change. Without one (a
# file of another owner, read without CAP_LEASE), a file that grows fails as it always did.
# ACTION: writer (a writer's open that does not wait, which must be refused, then one that waits
# for the lease), append or chmod.
zeros=1F5039E50BD66B290C56684D8550C6C2 # md5sum of the file below: 256 MiB of zeros
during_read() { # LEASED|UNLEASED ARG ACTION EXPECTED (an error line, or a digest line)
  local lease=$1 arg=$2 action=$3 expected=$4 staged=false rc=0 pid fd pos writer=
  local reader=("${runner[@]}")
  [ "$lease" = UNLEASED ] && reader=(setpriv --inh-caps=-lease --bounding-set=-lease "${runner[@]}")
  local what="$arg, $action, $lease"
  for _ in $(seq 10); do
    rm -f growing.big && truncate -s 256M growing.big
    [ "$lease" = UNLEASED ] && chown nobody growing.big
    if [ "$arg" = - ]; then
      "${reader[@]}" - <growing.big >out.txt 2>err.txt &
    else
      "${reader[@]}" "$arg" >out.txt 2>err.txt &
    fi
    pid=$!
    while kill -0 $pid 2>/dev/null && [ $staged = false ]; do
      for fd in "/proc/$pid/fd/"*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$work/growing.big" ] || continue
        pos=$(awk '/^pos:/ {print $2}' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null)
        [ "${pos:-0}" -gt 0 ] || continue
        kill -STOP $pid
        pos=$(awk '/^pos:/ {print $2}' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null)
        if [ -n "$pos" ] && [ "$pos" -lt $((256 << 20)) ]; then
          case $action in
          writer)
            python3 -c 'import os, sys
try:
    os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
    sys.exit("the writer got in while the file was read")
except BlockingIOError:
    pass' growing.big || fail "$what: no lease shut the writer out"
            timeout 20 bash -c 'printf appended >>growing.big' &
            writer=$!
            ;;
          append) printf 'appended' >>growing.big ;;
          chmod) chmod 444 growing.big ;;
          esac
          staged=true
        fi
        kill -CONT $pid
        break
      done
      sleep 0.002
    done
    wait $pid
    rc=$?
    [ $staged = true ] && break
  done
  if [ -n "$writer" ]; then
    wait "$writer" || fail "$what: the writer was held until the lease-break time"
  fi
  rm -f growing.big
  if [ $staged = false ]; then
    fail "$what: the run could not be stopped while it read the file"
    return
  fi
  if [[ $expected == archive-digest:* ]]; then
    [ $rc -eq 1 ] || fail "$what: exit code $rc, expected 1"
    [ ! -s out.txt ] || fail "$what: got a digest: $(cat out.txt)"
    grep -qxF "$expected" err.txt || fail "$what: error output $(cat err.txt)"
  else
    [ $rc -eq 0 ] || fail "$what: exit code $rc, expected 0"
    [ "$(cat out.txt)" == "$expected" ] || fail "$what: output $(cat out.txt), expected $expected"
    [ ! -s err.txt ] || fail "$what: error output $(cat err.txt)"
  fi
}
if [ ${#runner[@]} -eq 1 ]; then
  changed_file="archive-digest: growing.big: Cannot read file \"$work/growing.big\". It changed while being read"
  changed_stdin="archive-digest: -: Cannot read standard input. It changed while being read"
  during_read LEASED growing.big writer "$changed_file"
  during_read LEASED - writer "$changed_stdin"
  during_read LEASED growing.big chmod "$zeros  growing.big"
  during_read LEASED - chmod "$zeros  -"
  # Only root can give a file to another owner.
  if [ "$(id -u)" -eq 0 ]; then
    during_read UNLEASED growing.big append "$changed_file"
    during_read UNLEASED - append "$changed_stdin"
  else
    echo "not run: a file of another owner read without a lease (only root can make one)"
  fi

  # Standard input's open file outlives the run when the shell keeps it: the lease is let go at
  # the end all the same, so a writer after the run does not wait for the lease-break time.
  pattern 1000 >shared.big
  {
    run - >/dev/null 2>&1
    timeout 20 bash -c ': >>shared.big'
    echo $? >writer.txt
  } <shared.big
  [ "$(cat writer.txt)" = 0 ] || fail "standard input's lease was not let go (writer: $(cat writer.txt))"

  # A file open for writing elsewhere, here through a writable shared mapping alone, cannot be
  # leased: not read at all, as Windows refuses to share a file with a writer.
  unavailable='Resource temporarily unavailable' # EAGAIN
  pattern 1000 >mapped.big
  python3 -c 'import mmap, signal, sys
with open(sys.argv[1], "r+b") as file:
    mapping = mmap.mmap(file.fileno(), 0)
print("mapped", flush=True)
signal.pause()' mapped.big >mapper.txt &
  mapper=$!
  until [ -s mapper.txt ] || ! kill -0 $mapper 2>/dev/null; do sleep 0.01; done
  for arg in mapped.big -; do
    run "$arg" size-1.bin <mapped.big >out.txt 2>err.txt
    rc=$?
    if [ "$arg" = - ]; then
      expected="archive-digest: -: Cannot open standard input. $unavailable"
    else
      expected="archive-digest: mapped.big: Cannot open file \"$work/mapped.big\". $unavailable"
    fi
    [ $rc -eq 1 ] || fail "a writable mapping ($arg): exit code $rc, expected 1"
    [ "$(cat out.txt)" == "$(md5sum size-1.bin | upper)" ] || fail "a writable mapping ($arg): output $(cat out.txt)"
    [ "$(cat err.txt)" == "$expected" ] || fail "a writable mapping ($arg): error output $(cat err.txt)"
  done
  kill $mapper
  wait $mapper 2>/dev/null

  # A read error other than EIO is named as it is: the status of a process that has ended since
  # its file was opened gives ESRCH.
  sleep 600 &
  sleeper=$!
  exec 3</proc/$sleeper/stat
  kill $sleeper
  wait $sleeper 2>/dev/null
  run - <&3 >out.txt 2>err.txt
  rc=$?
  exec 3<&-
  [ $rc -eq 1 ] && [ ! -s out.txt ] && [ "$(cat err.txt)" == "archive-digest: -: Stream read error. No such process" ] ||
    fail "a read error (ESRCH): exit code $rc, output $(cat out.txt), errors $(cat err.txt)"

  # Sizes the system reports wrongly: a file of the process file system has a size of 0 and is
  # read to its end, as a name and as standard input, as md5sum reads it.
  expected=$(md5sum </proc/version | cut -c1-32 | upper)
  actual=$(run /proc/version) || fail "/proc/version exited $?"
  [ "$actual" == "$expected  /proc/version" ] || fail "/proc/version: $actual, expected $expected"
  actual=$(run - </proc/version) || fail "/proc/version as standard input exited $?"
  [ "$actual" == "$expected  -" ] || fail "/proc/version as standard input: $actual, expected $expected"
fi

[ $failures -eq 0 ] && echo "archive-digest agrees with md5sum and rhash (${#files[@]} files)"
exit $((failures > 0))
