#!/usr/bin/env bash
# cmake/unless-32bit-native.sh adds its arguments only where an enabled binfmt_misc entry hands
# 32-bit x86 programs to an interpreter, over a folder of entries made for each case.
# unless_32bit_native_test.sh SOURCE_DIR
set -euo pipefail
script=$1/cmake/unless-32bit-native.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/zorx-binfmt.XXXXXX")
trap 'rm -rf "$work"' EXIT

i386=7f454c4601010100000000000000000002000300
x86_64=7f454c4602010100000000000000000002003e00
# Headers the i386 one differs from only in its machine field (byte 18): 32-bit ARM, and x86-64's
# x32 ABI (32-bit ELF, x86-64 code), as an emulator package registers them on an x86-64 machine
# that runs 32-bit x86 code itself; and only in its class (byte 4): a 64-bit ELF for i386.
arm=7f454c4601010100000000000000000002002800
x32=7f454c4601010100000000000000000002003e00
i386_64=7f454c4602010100000000000000000002000300
entry() { # FILE STATE MAGIC
  printf '%s\ninterpreter /usr/bin/qemu-static\nflags: F\noffset 0\nmagic %s\nmask ff\n' \
    "$2" "$3" >"$1"
}

failed=0
run_case() { # NAME STATUS ENTRIES(state:magic,...) WANTED
  local name=$1 status=$2 entries=$3 wanted=$4 folder=$work/$1 got
  mkdir -p "$folder"
  if [ "$status" != none ]; then
    echo "$status" >"$folder/status"
    : >"$folder/register"
    local n=0 item
    for item in ${entries//,/ }; do
      n=$((n + 1))
      entry "$folder/entry$n" "${item%%:*}" "${item#*:}"
    done
  fi
  got=$(ZORX_BINFMT_MISC=$folder bash "$script" --emulated -x -- printf '%s ' run 2>/dev/null)
  if [ "$got" = "$wanted" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: ran '$got', wanted '$wanted'" >&2
    failed=1
  fi
}

native="run "
emulated="run --emulated -x "
run_case not-mounted none "" "$native"
run_case no-entries enabled "" "$native"
run_case i386-emulated enabled "enabled:$i386" "$emulated"
run_case i386-among-others enabled "enabled:4d5a,enabled:$x86_64,enabled:$i386" "$emulated"
run_case i386-entry-disabled enabled "disabled:$i386" "$native"
run_case binfmt-disabled disabled "enabled:$i386" "$native"
run_case only-64-bit-and-windows enabled "enabled:$x86_64,enabled:4d5a" "$native"
run_case other-machine-or-class-only enabled "enabled:$arm,enabled:$x32,enabled:$i386_64" "$native"
run_case i386-after-arm enabled "enabled:$arm,enabled:$i386" "$emulated"
# And the real one: a kernel that runs 32-bit code without an emulator gets nothing added.
if [ ! -e /proc/sys/fs/binfmt_misc/status ] ||
  ! grep -qs "^magic $i386" /proc/sys/fs/binfmt_misc/*; then
  got=$(bash "$script" --emulated -- printf '%s ' run 2>/dev/null)
  if [ "$got" != "$native" ]; then
    echo "FAIL: without an i386 entry here, ran '$got'" >&2
    failed=1
  fi
fi
exit $failed
