#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build/fuzz and runs each for a
# bounded time on a copy of its seed corpus. Exits non-zero on any finding (crash, wrong digest,
# sanitizer report, leak, hang, memory blow-up).
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_TARGETS  targets to run (default: all), e.g. "misbehaving-stream"
#   FUZZ_BUILD    build folder (default build/fuzz)
#   FUZZ_PARALLEL targets run at once, each on a core (default: the cores there are)
# Further arguments go to libFuzzer, e.g. -jobs=2.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=(${FUZZ_TARGETS:-hash-entry-points misbehaving-stream stream-utilities name-escaping progress-stream})

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORX_FUZZ=ON -DZORX_SANITIZE=ON -DZORX_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target "${targets[@]/%/-fuzzer}"

# One target's run; its verdict is the exit status, its log in its own folder.
run_target() {
  local target=$1 work=$build/runs/$1 status=0
  shift
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  # Inputs the run finds go to the copy; the seeds in the repository stay as they are.
  cp "$root/fuzz/corpus/$target/"* "$work/corpus/"
  "$build/fuzz/$target-fuzzer" "$work/corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=64 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$@" >"$work/log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && [ -z "$(ls -A "$work/findings")" ]
}

# Each target runs on a core of its own, FUZZ_PARALLEL at a time (default: the cores there are),
# for its full time: the same runs as one after another, in less time.
parallel=${FUZZ_PARALLEL:-$(nproc)}
declare -A pids
failed=()
report() {
  local target=$1 work=$build/runs/$1 status=0
  wait "${pids[$target]}" || status=$?
  echo "== fuzz: $target for ${seconds}s (log: $work/log)"
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done ' "$work/log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$work/log"
    echo "!! fuzz: $target found something: $(ls "$work/findings")" >&2
    failed+=("$target")
  fi
}
started=()
for target in "${targets[@]}"; do
  if [ ${#started[@]} -ge "$parallel" ]; then
    report "${started[0]}"
    started=("${started[@]:1}")
  fi
  run_target "$target" "$@" &
  pids[$target]=$!
  started+=("$target")
done
for target in "${started[@]}"; do report "$target"; done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
