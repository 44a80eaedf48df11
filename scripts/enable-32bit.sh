#!/usr/bin/env bash
# Makes 32-bit x86 Linux programs (the 32-bit Wine loader) runnable on a kernel that refuses them,
# by registering QEMU's user-mode emulator for them with binfmt_misc. Changes nothing on a kernel
# that runs them natively, or when the emulator is registered already. Run as root.
set -euo pipefail

probe=/usr/lib/wine/wine
entry=qemu-i386
binfmt=/proc/sys/fs/binfmt_misc

runs_32bit() { "$probe" --version >/dev/null 2>&1; }

[ -x "$probe" ] || { echo "enable-32bit: $probe is not installed" >&2; exit 1; }
runs_32bit && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "enable-32bit: this kernel cannot run 32-bit x86 programs, and only root can register" \
    "an emulator for them; the 32-bit tests will fail (run scripts/install-deps.sh as root)" >&2
  exit 0
fi

if ! dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed'; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
fi
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"

if [ ! -e "$binfmt/$entry" ]; then
  # ELF, 32-bit, little-endian, executable or shared object, machine i386. F: the kernel opens the
  # emulator now, so it also serves programs started inside other mount namespaces.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":$entry:M::$magic:$mask:/usr/bin/qemu-i386-static:F" >"$binfmt/register"
  what="registered"
else
  echo 1 >"$binfmt/$entry"
  what="enabled"
fi

if ! runs_32bit; then
  echo "enable-32bit: $probe still does not run with $binfmt/$entry $what" >&2
  exit 1
fi
echo "enable-32bit: this kernel cannot run 32-bit x86 programs, so QEMU's user-mode emulator is" \
  "$what for them with binfmt_misc ($binfmt/$entry); to undo: echo -1 >$binfmt/$entry"
