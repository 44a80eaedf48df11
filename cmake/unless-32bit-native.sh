#!/usr/bin/env bash
# Runs a command, with extra arguments added at its end only where 32-bit x86 programs run
# emulated: where binfmt_misc hands them to an interpreter (QEMU's user-mode emulator on a kernel
# without 32-bit support). Such an entry comes before the kernel's own loader, so it decides even
# on a kernel that could run them natively.
# Usage: unless-32bit-native.sh ARGS_WHEN_EMULATED... -- COMMAND [ARGS...]
# ZORX_BINFMT_MISC names another folder to read the entries from (for its test).
set -euo pipefail
extra=()
while [ "$1" != "--" ]; do
  extra+=("$1")
  shift
done
shift

# An enabled entry whose magic is a 32-bit little-endian ELF header (EI_CLASS 1) for the i386
# machine (e_machine 3, at byte 18).
emulated() {
  local folder=${ZORX_BINFMT_MISC:-/proc/sys/fs/binfmt_misc} entry
  [ "$(cat "$folder/status" 2>/dev/null)" = enabled ] || return 1
  for entry in "$folder"/*; do
    case "${entry##*/}" in register | status) continue ;; esac
    [ "$(head -n 1 "$entry" 2>/dev/null)" = enabled ] || continue
    local magic
    magic=$(sed -n 's/^magic //p' "$entry" 2>/dev/null)
    if [[ $magic == 7f454c4601* && ${magic:36:4} == 0300 ]]; then return 0; fi
  done
  return 1
}

if emulated; then
  echo "32-bit x86 programs run emulated here: adding ${extra[*]}" >&2
  exec "$@" "${extra[@]}"
fi
exec "$@"
