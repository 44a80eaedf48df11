#!/usr/bin/env bash
# Makes 32-bit x86 Linux programs (the 32-bit Wine loader) runnable on a kernel that refuses them,
# by registering QEMU's user-mode emulator for them with binfmt_misc. Changes nothing on a kernel
# that runs them natively, or when the emulator is registered already. A Wine loader that fails
# for another reason (a missing library, a half-installed package) is reported as that, and no
# emulator is registered for it. Run as root.
# The tests name stand-ins through ZORX_WINE32 (the loader), ZORX_BINFMT (binfmt_misc's folder),
# ZORX_QEMU_I386 (the emulator) and ZORX_32BIT_PROBE (see runs-32bit.sh).
set -euo pipefail

probe=${ZORX_WINE32:-/usr/lib/wine/wine}
binfmt=${ZORX_BINFMT:-/proc/sys/fs/binfmt_misc}
emulator=${ZORX_QEMU_I386:-/usr/bin/qemu-i386-static}
entry=qemu-i386
here=$(dirname "$0")

# The loader's own words for its failure, on one line.
wine_error() { { "$probe" --version 2>&1 >/dev/null | head -n 3 | tr '\n' ' ' | sed 's/ *$//'; } || true; }
runs_wine() { "$probe" --version >/dev/null 2>&1; }

[ -x "$probe" ] || { echo "enable-32bit: $probe is not installed" >&2; exit 1; }
runs_wine && exit 0

kernel=0
bash "$here/runs-32bit.sh" || kernel=$?
how=""
[ "$(head -n 1 "$binfmt/$entry" 2>/dev/null)" = enabled ] && how=" (through the emulator registered as $entry)"
case $kernel in
  0)
    echo "enable-32bit: this kernel runs 32-bit x86 programs$how, but $probe does not start" \
      "($(wine_error)): Wine itself is broken or half installed (reinstall wine32);" \
      "no emulator registered" >&2
    exit 1
    ;;
  1) ;;
  *)
    echo "enable-32bit: $probe does not start ($(wine_error)), and the kernel's 32-bit" \
      "support could not be tested; nothing changed" >&2
    exit 1
    ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  echo "enable-32bit: this kernel refuses 32-bit x86 programs (Exec format error), and only" \
    "root can register an emulator for them; the 32-bit tests will fail (run" \
    "scripts/install-deps.sh as root)" >&2
  exit 0
fi

if [ ! -x "$emulator" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
fi
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"

if [ ! -e "$binfmt/$entry" ]; then
  # ELF, 32-bit, little-endian, executable or shared object, machine i386. F: the kernel opens the
  # emulator now, so it also serves programs started inside other mount namespaces.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":$entry:M::$magic:$mask:$emulator:F" >"$binfmt/register"
  what="registered"
  undo=-1
else
  echo 1 >"$binfmt/$entry"
  what="enabled"
  undo=0
fi

if ! runs_wine; then
  # The emulator did not help: the system is left as it was found.
  error=$(wine_error)
  echo "$undo" >"$binfmt/$entry"
  echo "enable-32bit: this kernel refuses 32-bit x86 programs, and $probe still does not start" \
    "with QEMU's emulator $what for them ($error); the emulator's entry $binfmt/$entry is" \
    "$([ "$undo" = -1 ] && echo removed || echo disabled) again" >&2
  exit 1
fi
echo "enable-32bit: this kernel refuses 32-bit x86 programs, so QEMU's user-mode emulator is" \
  "$what for them with binfmt_misc ($binfmt/$entry); to undo: echo -1 >$binfmt/$entry"
