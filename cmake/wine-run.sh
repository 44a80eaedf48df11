#!/usr/bin/env bash
# Runs a Windows program under Wine, in a prefix of the build tree's own (never the user's home).
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# The prefix is a 64-bit one, which runs 32-bit programs as 64-bit Windows does (WoW64), so the
# 32-bit product and 64-bit helpers can meet in it. ZORX_WINDOWS_VERSION (win7, win10, ...; default
# win10) is the Windows version the prefix reports, fixed when the prefix is prepared.
# Exits 77 (a skipped test) when this machine cannot run the program's kind of code at all; under
# CI (CI=true) that is a failure instead, so the product's own tests never silently vanish.
set -euo pipefail
prefix=$1
shift

export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers waiting for an answer. No USB or HID bus drivers either: nothing
# here uses a device, and Wine's driver host has crashed now and then as a session starts
# (a page fault in its ntoskrnl.exe), putting Wine's debugger on the tests' display.
export WINEDLLOVERRIDES="mscoree,mshtml=;winebus.sys,wineusb.sys,winehid.sys=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Where QEMU's user-mode emulator runs the 32-bit loader (a kernel without 32-bit support), give
# the emulated process the address space of a 32-bit Windows process (2 GiB) and a little more,
# not the emulator's default of nearly 4 GiB: Wine reserves everything above 2 GiB in 64 KiB
# probes, and the emulator searches its map page by page for each, which costs about 90 s of CPU
# at every start. A native loader ignores this.
export QEMU_RESERVED_VA=${QEMU_RESERVED_VA:-0x81000000}
version=${ZORX_WINDOWS_VERSION:-win10}

# The tests name stand-ins for the loaders (and for the probe, see scripts/runs-32bit.sh).
wine32=${ZORX_WINE32:-/usr/lib/wine/wine}
wine64=${ZORX_WINE64:-/usr/lib/wine/wine64}
case "$(file -b "$1")" in
  PE32+*) loader=$wine64 ;;
  *) loader=$wine32 ;;
esac
if ! "$loader" --version >/dev/null 2>&1; then
  error=$({ "$loader" --version 2>&1 >/dev/null | head -n 3 | tr '\n' ' ' | sed 's/ *$//'; } || true)
  reason="this machine cannot run $loader${error:+ ($error)}"
  if [ "$loader" = "$wine32" ]; then
    # Only a kernel that refuses every 32-bit program is helped by an emulator.
    kernel=0
    bash "$(dirname "$0")/../scripts/runs-32bit.sh" 2>/dev/null || kernel=$?
    case $kernel in
      0) reason+=": this kernel runs 32-bit x86 programs"
         entry=${ZORX_BINFMT:-/proc/sys/fs/binfmt_misc}/qemu-i386
         [ "$(head -n 1 "$entry" 2>/dev/null)" = enabled ] &&
           reason+=" (through the emulator registered as qemu-i386)"
         reason+=", so Wine itself is broken or half"
         reason+=" installed (reinstall wine32)" ;;
      1) reason+=": the kernel refuses 32-bit x86 programs and no emulator is registered for them"
         reason+=" (scripts/install-deps.sh registers one, as root)" ;;
      *) reason+=": whether the kernel runs 32-bit x86 programs could not be tested" ;;
    esac
  fi
  if [ "${CI:-}" = "true" ]; then
    echo "FAILED: $reason" >&2
    exit 1
  fi
  echo "skipped: $reason" >&2
  exit 77
fi
export WINELOADER=$loader
# The prefix is made and configured by the 64-bit loader: it runs at native speed where the
# 32-bit one is emulated.
setup=$wine64
"$setup" --version >/dev/null 2>&1 || setup=$loader

# Prepared once per prefix; a lock keeps parallel tests from preparing it twice.
mkdir -p "$prefix"
exec 9>"$prefix.lock"
flock 9
if [ "$(cat "$prefix/.ready" 2>/dev/null)" != "$version" ]; then
  [ -e "$prefix/system.reg" ] || WINELOADER=$setup "$setup" wineboot -i >/dev/null 2>&1 || true
  WINELOADER=$setup "$setup" winecfg -v "$version" >/dev/null 2>&1
  wineserver -w || true
  echo "$version" >"$prefix/.ready"
fi
# The prefix's server is started here, under the lock, when none runs: two programs that start
# one each at the same moment can leave a client connected to the loser ("recvmsg: Connection
# reset by peer"). It returns once the server answers. The server must not keep the lock (nor
# the caller's output) open for as long as it runs.
wineserver 9>&- </dev/null >/dev/null 2>&1 || true
exec 9>&-
exec "$loader" "$@"
