#!/usr/bin/env bash
# A static speed estimate of our MD5 transform, 32-bit against 64-bit: hash/Md5Transform.cpp
# compiled to assembly by the MinGW-w64 compilers that build the Windows files (i686 for the
# product, x86-64 for its 64-bit twin), with the flags of the release build, its block loop cut
# out, and llvm-mca's cycles for one 64-byte block on one CPU model. Runs no 32-bit code.
#
# bench/mca.sh [CPU...]     (default: skylake; any llvm-mca -mcpu name, e.g. znver2)
#
# Prints, per CPU: cycles per block for i686 and x86-64 and their ratio (i686 / x86-64: above 1
# means the 32-bit build is slower), with llvm-mca's default (loads never wait for older stores)
# and with -noalias=false (every load waits for all older stores: the stack slots the 32-bit code
# spills to become a dependency). With ZORX_MCA_KEEP=1 the assembly, the cut-out loops and the
# llvm-mca reports are kept (the folder is printed).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
cpus=("${@:-skylake}")
iterations=1000

work=$(mktemp -d "${TMPDIR:-/tmp}/zorx-mca.XXXXXX")
trap '[ -n "${ZORX_MCA_KEEP:-}" ] || rm -rf "$work"' EXIT

# The release build's compile flags for this file (CMAKE_BUILD_TYPE=Release, -O3 set on the file
# in hash/CMakeLists.txt; the defines are those of every Windows target and change nothing here).
flags=(-std=c++20 -O3 -DNDEBUG -DNOMINMAX -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN
  -D_WIN32_WINNT=0x0601 -Ihash -Iruntime)

# The loop body: from the label of the longest backward conditional jump to that jump, without
# assembler directives (alignment, unwind notes). The transform has one loop, the block loop.
loop_body() { # ASSEMBLY
  awk '
    { line[NR] = $0 }
    /^[.A-Za-z0-9_$]+:/ { label = $0; sub(/:.*/, "", label); at[label] = NR }
    $1 ~ /^j/ && $1 != "jmp" && ($2 in at) && NR - at[$2] > best_len {
      best_len = NR - at[$2]; from = at[$2] + 1; to = NR
    }
    END {
      if (!best_len) { print "no loop found" > "/dev/stderr"; exit 1 }
      for (i = from; i <= to; i++) if (line[i] !~ /^[ \t]*\./) print line[i]
    }' "$1"
}

declare -A triple=([i686]=i686-pc-windows-gnu [x86_64]=x86_64-pc-windows-gnu)
for target in i686 x86_64; do
  "$target-w64-mingw32-g++-posix" "${flags[@]}" -S -o "$work/$target.s" hash/Md5Transform.cpp
  loop_body "$work/$target.s" >"$work/$target.loop.s"
done

mca() { # TARGET CPU MODE -> "<cycles per block> <block reciprocal throughput>"
  local target=$1 cpu=$2 mode=$3 out=$work/$1.$2.$3.mca opts=()
  [ "$mode" = default ] || opts=("$mode")
  llvm-mca -mtriple="${triple[$target]}" -mcpu="$cpu" -iterations=$iterations "${opts[@]}" \
    "$work/$target.loop.s" >"$out" 2>&1 || {
    cat "$out" >&2
    exit 1
  }
  awk -v n=$iterations '/^Total Cycles:/ { c = $3 / n } /^Block RThroughput:/ { t = $3 }
    END { printf "%.1f %.1f", c, t }' "$out"
}
count() { grep -c . "$1"; }

echo "MD5 transform (hash/Md5Transform.cpp), MinGW-w64 g++ $(i686-w64-mingw32-g++-posix -dumpfullversion)" \
  "${flags[*]:0:3}, llvm-mca $(llvm-mca --version | awk '/LLVM version/ { print $NF }')," \
  "$iterations iterations of the block loop"
echo "loop body: i686 $(count "$work/i686.loop.s") instructions" \
  "($(grep -cE '\(%esp\)' "$work/i686.loop.s") touch the stack)," \
  "x86-64 $(count "$work/x86_64.loop.s") ($(grep -cE '\(%rsp\)' "$work/x86_64.loop.s") touch the stack)"
printf '%-9s %-15s %13s %13s %8s   %s\n' cpu llvm-mca "i686 cyc/blk" "x64 cyc/blk" ratio \
  "resource bound i686 / x64 (Block RThroughput)"
for cpu in "${cpus[@]}"; do
  for mode in default -noalias=false; do
    read -r i686 i686_bound <<<"$(mca i686 "$cpu" "$mode")"
    read -r x64 x64_bound <<<"$(mca x86_64 "$cpu" "$mode")"
    printf '%-9s %-15s %13s %13s %7.3fx   %s / %s\n' "$cpu" "$mode" "$i686" "$x64" \
      "$(awk -v a="$i686" -v b="$x64" 'BEGIN { print a / b }')" "$i686_bound" "$x64_bound"
  done
done
if [ -n "${ZORX_MCA_KEEP:-}" ]; then echo "assembly and llvm-mca reports kept in $work"; fi
