#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine (run as root).
# Quiet when everything is already there.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

pkgs=(cmake ninja-build g++ make file libgtest-dev libbenchmark-dev libssl-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine32:i386 wine64 xvfb xdotool x11-utils imagemagick
  python3-pefile python3-asn1crypto libxml2-utils icoutils rhash time
  osslsigncode openssl libengine-pkcs11-openssl softhsm2
  clang libclang-rt-14-dev
  fonts-wine locales
  fuse3 python3-fusepy openbox)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  stale=1
fi
for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done
if [ ${#need[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages (run as root to install): ${need[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# The end-to-end tests and the README's pictures show the launcher as a Czech player sees it:
# Wine's own buttons in Czech ("Ano", "Ne") need the Czech locale.
if ! locale -a 2>/dev/null | grep -qix 'cs_CZ\.utf-\?8'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing the cs_CZ.UTF-8 locale (run as root to generate it)" >&2
    exit 1
  fi
  sed -i 's/^# *\(cs_CZ\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'cs_CZ.UTF-8 UTF-8' /etc/locale.gen || echo 'cs_CZ.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi

# The shipped launcher is 32-bit x86 code, and so is the Wine loader that runs it. A kernel built
# or booted without 32-bit support refuses such programs ("Exec format error"); QEMU's user-mode
# emulator, registered with binfmt_misc, then runs them instead.
bash "$(dirname "$0")/enable-32bit.sh"
