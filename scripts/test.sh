#!/usr/bin/env bash
# Builds every configuration and runs every test: the 32-bit product under Wine (end to end on a
# virtual display), the fuzz targets, the same Windows code as a 64-bit program, and the native
# builds, the debug one under ASan and UBSan, the threaded tests under ThreadSanitizer. Ends with
# the time each stage took and one line of totals over every ctest run. Under CI (CI=true) a
# skipped test fails the run: every test must run there.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1

names=()
seconds=()
# stage NAME COMMAND...: runs and times one stage.
stage() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  names+=("$name")
  seconds+=($((SECONDS - start)))
  return $rc
}

build() { cmake --preset "$1" "${@:2}" >/dev/null && cmake --build --preset "$1"; }
run_ctest() { ctest --preset "$1" --parallel 2 2>&1 | tee "$2"; return "${PIPESTATUS[0]}"; }

presets=(win32 win64 release debug tsan)
for preset in "${presets[@]}"; do
  stage "build $preset" build "$preset" "$@" || { echo "!! the $preset build failed" >&2; exit 1; }
done

failed_stages=()
if [ -x fuzz/run.sh ]; then stage "fuzz" fuzz/run.sh || failed_stages+=(fuzz); fi

passed=0 failed=0 skipped=0
skipped_tests=()
logs=build/test-logs
mkdir -p "$logs"
# The native sanitizer runs come last of the ctest runs.
for preset in "${presets[@]}"; do
  echo "== ctest: $preset"
  stage "ctest $preset" run_ctest "$preset" "$logs/$preset.log" || failed_stages+=("ctest $preset")
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$preset.log" | tail -1)
  if [ -z "$summary" ]; then
    failed_stages+=("ctest $preset (no summary)")
    continue
  fi
  read -r failures total < <(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$summary")
  mapfile -t skips < <(grep -E '^\s*[0-9]+ - .*\(Skipped\)' "$logs/$preset.log" |
    sed -E "s/^\s*[0-9]+ - (.*) \(Skipped\).*/$preset: \1/")
  failed=$((failed + failures))
  skipped=$((skipped + ${#skips[@]}))
  passed=$((passed + total - failures - ${#skips[@]}))
  skipped_tests+=("${skips[@]}")
done

echo "== stage times"
total=0
for i in "${!names[@]}"; do
  printf '  %-16s %3d:%02d\n' "${names[$i]}" $((seconds[i] / 60)) $((seconds[i] % 60))
  total=$((total + seconds[i]))
done
printf '  %-16s %3d:%02d\n' "all" $((total / 60)) $((total % 60))

status=0
if [ ${#failed_stages[@]} -ne 0 ]; then
  echo "!! failed: ${failed_stages[*]}" >&2
  status=1
fi
if [ "${CI:-}" = "true" ] && [ "$skipped" -ne 0 ]; then
  printf '!! skipped under CI, where every test must run:\n' >&2
  printf '   %s\n' "${skipped_tests[@]}" >&2
  status=1
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit $status
