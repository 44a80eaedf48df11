#!/usr/bin/env bash
# enable-32bit.sh and wine-run.sh over stand-ins: a Wine loader that works, is broken, or works
# only once an emulator is registered; a 32-bit probe the kernel runs or refuses; a folder in
# place of binfmt_misc. The real registration is never touched.
# Usage: probe_test.sh WORKDIR
set -uo pipefail
work=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
export LC_ALL=C

rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Probes: one the kernel refuses as it refuses a program of a kind it cannot run, one it runs.
printf '\0\0\0\0\0\0\0\0' >"$work/probe-refused" && chmod +x "$work/probe-refused"
printf '#!/bin/sh\nexit 32\n' >"$work/probe-runs" && chmod +x "$work/probe-runs"
printf '#!/bin/sh\n' >"$work/qemu-i386-static" && chmod +x "$work/qemu-i386-static"

binfmt=$work/binfmt
# Loaders: "works"; "broken" (a missing library); "emulated": runs once the emulator's entry is
# registered (or was there) and is not removed or disabled, else refused as the kernel refuses it.
loader() {
  local kind=$1 file=$work/wine-$1
  case $kind in
    works) printf '#!/bin/sh\necho wine-8.0\n' >"$file" ;;
    broken)
      printf '#!/bin/sh\necho "wine: error while loading shared libraries: libwine.so.1:' >"$file"
      printf ' cannot open shared object file" >&2\nexit 127\n' >>"$file"
      ;;
    emulated)
      cat >"$file" <<STUB
#!/bin/sh
entry=$binfmt/qemu-i386
if { grep -q ':qemu-i386:' "$binfmt/register" || [ -e "\$entry" ]; } &&
  ! grep -qx -- '-1\|0\|disabled' "\$entry" 2>/dev/null; then
  echo wine-8.0
  exit 0
fi
echo "$file: cannot execute binary file: Exec format error" >&2
exit 126
STUB
      ;;
  esac
  chmod +x "$file"
  echo "$file"
}

# enable-32bit.sh with a loader, a probe and binfmt_misc's folder as it was (ENTRY: the
# emulator's entry before the run, or "none"). Leaves rc, out (both streams) for the checks.
enable() {
  local wine=$1 probe=$2 entry=$3
  rm -rf "$binfmt" && mkdir -p "$binfmt" && : >"$binfmt/register"
  [ "$entry" = none ] || echo "$entry" >"$binfmt/qemu-i386"
  out=$(ZORX_WINE32=$(loader "$wine") ZORX_32BIT_PROBE=$probe ZORX_BINFMT=$binfmt \
    ZORX_QEMU_I386=$work/qemu-i386-static bash "$root/scripts/enable-32bit.sh" 2>&1)
  rc=$?
}

expect() { # NAME RC FRAGMENT REGISTER ENTRY
  local name=$1
  [ "$rc" -eq "$2" ] || fail "$name: exit code $rc, expected $2 ($out)"
  case "$out" in *"$3"*) ;; *) fail "$name: said \"$out\", expected \"$3\"" ;; esac
  local register
  register=$(cat "$binfmt/register")
  if [ "$4" = registered ]; then
    [[ "$register" == ":qemu-i386:M::"*":$work/qemu-i386-static:F" ]] ||
      fail "$name: register got \"$register\""
  else
    [ -z "$register" ] || fail "$name: registered \"$register\" for a case an emulator cannot help"
  fi
  local entry
  entry=$(cat "$binfmt/qemu-i386" 2>/dev/null || echo none)
  [ "$entry" = "$5" ] || fail "$name: the entry is \"$entry\" afterwards, expected \"$5\""
}

refuses="this kernel refuses 32-bit x86 programs"
if [ "$(id -u)" -eq 0 ]; then
  enable works "$work/probe-refused" none
  expect "a working Wine" 0 "" none none

  enable broken "$work/probe-runs" none
  expect "a broken Wine on a kernel that runs 32-bit code" 1 "Wine itself is broken" none none
  case "$out" in *"libwine.so.1"*) ;; *) fail "the loader's own error is not shown: $out" ;; esac

  enable emulated "$work/probe-refused" none
  expect "a kernel that refuses 32-bit code" 0 "$refuses, so QEMU's user-mode emulator is registered" \
    registered none

  enable broken "$work/probe-refused" none
  expect "a registration that did not help" 1 "removed again" registered -1

  enable broken "$work/probe-runs" enabled
  expect "a broken Wine with the emulator registered" 1 \
    "runs 32-bit x86 programs (through the emulator registered as qemu-i386), but" none enabled

  enable broken "$work/probe-refused" disabled
  expect "an enabled entry that did not help" 1 "disabled again" none 0

  enable emulated "$work/probe-refused" disabled
  expect "a disabled entry enabled" 0 "emulator is enabled" none 1

  enable broken "$work/no-such-probe" none
  expect "a probe that cannot run" 1 "could not be tested; nothing changed" none none
else
  enable broken "$work/probe-refused" none
  expect "a kernel that refuses 32-bit code, without root" 0 "$refuses (Exec format error), and only root" \
    none none
  enable broken "$work/probe-runs" none
  expect "a broken Wine, without root" 1 "Wine itself is broken" none none
fi

# wine-run.sh says which of the two it is, and skips (or fails under CI) either way.
printf 'not a program\n' >"$work/program.exe"
for probe in runs refused; do
  expected="Wine itself is broken"
  [ $probe = refused ] && expected="the kernel refuses 32-bit x86 programs and no emulator"
  for ci in true false; do
    out=$(CI=$ci ZORX_WINE32=$(loader broken) ZORX_32BIT_PROBE=$work/probe-$probe \
      bash "$root/cmake/wine-run.sh" "$work/prefix" "$work/program.exe" 2>&1)
    rc=$?
    want=77
    [ $ci = true ] && want=1
    [ $rc -eq $want ] || fail "wine-run.sh, probe $probe, CI=$ci: exit code $rc, expected $want"
    case "$out" in *"$expected"*) ;; *) fail "wine-run.sh, probe $probe: said \"$out\"" ;; esac
  done
done

# The real probe agrees with the real 32-bit loader wherever it is known why that one fails.
bash "$root/scripts/runs-32bit.sh"
probe_rc=$?
wine_error=$(/usr/lib/wine/wine --version 2>&1 >/dev/null)
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  [ $probe_rc -eq 0 ] || fail "Wine's 32-bit loader runs, but the probe says $probe_rc"
elif [[ "$wine_error" == *"Exec format error"* ]]; then
  [ $probe_rc -eq 1 ] || fail "the kernel refuses Wine's 32-bit loader, but the probe says $probe_rc"
fi

[ $failures -eq 0 ] && echo "enable-32bit.sh and wine-run.sh tell a refusing kernel from a broken Wine"
exit $((failures > 0))
