#!/usr/bin/env bash
# Prints what a build's bytes depend on, one Debian package a line ("PACKAGE VERSION", sorted):
# the C++ compiler of each build folder given, its assembler and linker (binutils), the C and C++
# libraries it links into the program, CMake, and osslsigncode, which signs the Windows files and
# moves a release's signatures onto a build to compare them. Another version of any of them may
# give other bytes. build.sh writes this to dist/BUILDINFO; check-signed-release.sh names the
# packages whose versions differ.
#
# buildinfo.sh BUILD_DIR...
#
# A file that no package holds is listed by its path, with the version "unpackaged".
set -euo pipefail

files=()
for build in "$@"; do
  cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  [ -n "$cxx" ] || { echo "buildinfo: no C++ compiler in $build/CMakeCache.txt" >&2 && exit 1; }
  files+=("$cxx")
  for program in cc1plus as ld; do files+=("$("$cxx" -print-prog-name="$program")"); done
  # The C library is glibc's for the native build, msvcrt's import library for MinGW-w64; only
  # the one this compiler knows names a file.
  for library in libstdc++.a libc.a libmsvcrt.a; do
    found=$("$cxx" -print-file-name="$library")
    [ "$found" = "$library" ] || files+=("$found")
  done
done
files+=(cmake osslsigncode)

for file in "${files[@]}"; do
  if [[ $file != */* ]]; then
    file=$(command -v "$file") || { echo "buildinfo: $file is not installed" >&2 && exit 1; }
  fi
  file=$(readlink -f "$file")
  package=$(dpkg-query -S "$file" 2>/dev/null | grep -v '^diversion ' | head -n 1 | sed 's/[:,].*//' || true)
  if [ -n "$package" ]; then
    dpkg-query -W -f='${Package} ${Version}\n' "$package"
  else
    echo "$file unpackaged"
  fi
done | LC_ALL=C sort -u
