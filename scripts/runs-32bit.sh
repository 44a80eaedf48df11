#!/usr/bin/env bash
# Tells whether this kernel starts 32-bit x86 programs, with a program that can fail for no other
# reason: a static 32-bit x86 ELF of a few bytes, made here, that only asks the kernel to end it
# with exit code 32. It needs no library, no loader and no package, so a broken Wine cannot make
# it fail. An emulator registered with binfmt_misc for such programs counts as running them.
# Exit code: 0 it runs; 1 the kernel refuses it ("Exec format error"); 2 neither can be told
# (the reason on standard error).
# ZORX_32BIT_PROBE names another program to start instead (the tests give stand-ins).
set -uo pipefail
export LC_ALL=C

# ELF header: 32-bit, little-endian, executable, machine i386, entry 0x08048054, one program
# header right after it; the one loaded segment is the whole file (96 bytes) at 0x08048000,
# readable and executable. The code: mov ebx, 32; mov eax, 1 (exit); int 0x80.
elf='\177ELF\001\001\001\000\000\000\000\000\000\000\000\000'
elf+='\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000\000\000\000\000'
elf+='\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000'
elf+='\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010'
elf+='\140\000\000\000\140\000\000\000\005\000\000\000\000\020\000\000'
elf+='\273\040\000\000\000\270\001\000\000\000\315\200'

probe=${ZORX_32BIT_PROBE:-}
if [ -z "$probe" ]; then
  dir=$(mktemp -d) || exit 2
  trap 'rm -rf "$dir"' EXIT
  probe=$dir/probe32
  # shellcheck disable=SC2059 # the bytes are written by the format's own octal escapes
  { printf "$elf" >"$probe" && chmod +x "$probe"; } || exit 2
fi

error=$("$probe" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 32 ] && exit 0
case "$error" in
  *"Exec format error"*) exit 1 ;;
esac
echo "cannot tell whether this kernel runs 32-bit x86 programs: the probe $probe ended with" \
  "exit code $rc${error:+ ($error)}" >&2
exit 2
