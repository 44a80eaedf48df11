#!/usr/bin/env bash
# Runs every benchmark and measurement and prints the final tables:
#   1. hash-benchmark (native release): our MD5 and MD4 against OpenSSL's, in memory and through a
#      warm 1 GiB file, with the ratios;
#   2. hash-benchmark-win under Wine: the 64-bit Windows build (the 32-bit one where this machine
#      can run 32-bit code), against the native OpenSSL figures of step 1;
#   3. peak memory of archive-digest on a 64 MiB and a 4 GiB (sparse) file, natively and under Wine.
#
# bench/run.sh [BUILD_ROOT]   (default build: the preset folders build/release, build/win64, ...;
#                             give another root to keep clear of builds running there)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")

build() { # PRESET TARGET...
  local preset=$1
  shift
  cmake --preset "$preset" -B "$root/$preset" >/dev/null
  cmake --build "$root/$preset" -j2 --target "$@" >/dev/null
}
echo "== building (release, win64, win32) in $root"
build release hash-benchmark archive-digest
build win64 hash-benchmark-win archive-digest
build win32 hash-benchmark-win archive-digest

data=$root/bench-data
mkdir -p "$data"
wine_prefix=$root/bench-data/wineprefix
wine_run() { cmake/wine-run.sh "$wine_prefix" "$@"; }

# Wine's server is started first and kept, so that no measurement pays for it or counts it.
export WINEPREFIX=$wine_prefix WINEDEBUG=-all
wine_run "$root/win64/tools/archive-digest.exe" --help >/dev/null
wineserver -w
wineserver -p
trap 'wineserver -k || true' EXIT

echo
echo "== 1. native: hash-benchmark"
"$root/release/bench/hash-benchmark" --file="$data/hash-benchmark-1GiB.bin" \
  --benchmark_enable_random_interleaving=true | tee "$data/native.txt"
speed() { awk -v name="$1" '$1 == name && NF == 2 { print $2 }' "$data/native.txt"; }

# 32-bit programs that the kernel hands to an emulator (a binfmt_misc entry such as qemu-i386,
# which takes precedence over the kernel's own 32-bit support) run, but their speed says nothing:
# the 32-bit rows are then left out, and bench/mca.sh gives the static estimate instead.
emulated_32bit() {
  local entry
  [ "$(cat /proc/sys/fs/binfmt_misc/status 2>/dev/null)" == enabled ] || return 1
  for entry in /proc/sys/fs/binfmt_misc/*; do
    case ${entry##*/} in register | status) continue ;; esac
    # The ELF magic for 32-bit x86 (class 1, machine 3) or an i386 emulator as interpreter.
    if grep -qx enabled "$entry" && grep -qE '^magic 7f454c4601.{26}0300|^interpreter .*(i386|i686)' \
      "$entry"; then
      echo "${entry##*/}: $(sed -n 's/^interpreter //p' "$entry")"
      return 0
    fi
  done
  return 1
}

echo
echo "== 2. Windows builds under Wine: hash-benchmark-win"
declare -A win
if emulator=$(emulated_32bit); then
  win[32]="not measured: 32-bit code runs here only under emulation ($emulator); see bench/mca.sh"
fi
for bits in 64 32; do
  if [ -n "${win[$bits]:-}" ]; then
    echo "win$bits: ${win[$bits]}"
    continue
  fi
  exe=$root/win$bits/bench/hash-benchmark-win.exe
  set +e
  wine_run "$exe" >"$data/win$bits.raw" 2>"$data/win$bits.err"
  rc=$?
  tr -d '\r' <"$data/win$bits.raw" >"$data/win$bits.txt"
  set -e
  cat "$data/win$bits.txt" "$data/win$bits.err"
  if [ $rc -eq 0 ]; then
    win[$bits]=ok
  elif [ $rc -eq 77 ]; then
    win[$bits]="not measured: this machine cannot run 32-bit x86 code (Wine's 32-bit loader fails)"
  else
    echo "hash-benchmark-win ($bits-bit) failed: exit code $rc" >&2
    exit 1
  fi
done

echo
echo "== 3. peak memory of archive-digest (maximum resident set size, /usr/bin/time -v)"
head -c $((64 << 20)) "$data/hash-benchmark-1GiB.bin" >"$data/64MiB.bin"
rm -f "$data/4GiB-sparse.bin" && truncate -s 4G "$data/4GiB-sparse.bin"
peak() { # FILE COMMAND... -> "<max RSS in KiB> <digest>"
  local file=$1
  shift
  /usr/bin/time -v -o "$data/time.txt" "$@" "$file" >"$data/digest.txt"
  echo "$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$data/time.txt")" \
    "$(cut -c1-32 "$data/digest.txt")"
}
declare -A rss
for file in 64MiB.bin 4GiB-sparse.bin; do
  rss[native,$file]=$(peak "$data/$file" "$root/release/tools/archive-digest")
  for bits in 64 32; do
    if [ "${win[$bits]}" == ok ]; then
      rss[win$bits,$file]=$(peak "$data/$file" cmake/wine-run.sh "$wine_prefix" \
        "$root/win$bits/tools/archive-digest.exe")
    fi
  done
done

echo
echo "== Final tables"
echo
sed -n '/^median of the runs/,$p' "$data/native.txt"
printf '\n%-34s %10s %10s %8s  %s\n' "Windows build under Wine" "MB/s" "native" "ratio" \
  "against native OpenSSL of run 1"
for bits in 64 32; do
  for name in MD5/ours/transform MD5/ours/TMemoryStream MD4/ours/transform MD4/ours/TMemoryStream; do
    reference=$(speed "${name%%/*}/openssl/memory")
    if [ "${win[$bits]}" == ok ]; then
      ours=$(awk -v name="$name" '$1 == name { print $2 }' "$data/win$bits.txt")
      printf '%-34s %10.1f %10.1f %7.3fx  %s\n' "win$bits $name" "$ours" "$reference" \
        "$(awk -v a="$ours" -v b="$reference" 'BEGIN { print a / b }')" "${name%%/*}/openssl/memory"
    else
      printf '%-34s %s\n' "win$bits $name" "${win[$bits]}"
      break
    fi
  done
done

# The real 32-bit / 64-bit ratio of the same source, to set against bench/mca.sh's estimate.
if [ "${win[32]}" == ok ] && [ "${win[64]}" == ok ]; then
  printf '\n%-34s %10s %10s %8s\n' "32-bit against 64-bit build" "win32" "win64" "ratio"
  for name in MD5/ours/transform MD5/ours/TMemoryStream MD4/ours/transform MD4/ours/TMemoryStream; do
    w32=$(awk -v name="$name" '$1 == name { print $2 }' "$data/win32.txt")
    w64=$(awk -v name="$name" '$1 == name { print $2 }' "$data/win64.txt")
    printf '%-34s %10.1f %10.1f %7.3fx\n' "$name" "$w32" "$w64" \
      "$(awk -v a="$w32" -v b="$w64" 'BEGIN { print a / b }')"
  done
fi

printf '\n%-26s %-16s %14s  %s\n' "archive-digest" "file" "max RSS (KiB)" "digest"
for who in native win64 win32; do
  for file in 64MiB.bin 4GiB-sparse.bin; do
    value=${rss[$who,$file]:-}
    [ -n "$value" ] || value="- ${win[${who#win}]:-}"
    printf '%-26s %-16s %14s  %s\n' "$who" "$file" ${value%% *} "${value#* }"
  done
done
