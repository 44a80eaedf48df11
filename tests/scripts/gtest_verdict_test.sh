#!/usr/bin/env bash
# cmake/gtest-verdict.sh passes a GoogleTest program only on its own verdict and its exit code,
# over stand-in programs that print what GoogleTest prints (with Windows' line ends) and end as
# told.
# gtest_verdict_test.sh SOURCE_DIR
set -uo pipefail
script=$1/cmake/gtest-verdict.sh
passed=$'[==========] 2 tests from 1 test suite ran.\r\n[  PASSED  ] 2 tests.\r'
failure=$'[ RUN      ] Suite.Case\r\nSuite.cpp:12: Failure\r\nExpected equality of these values:\r'

failed=0
# NAME OUTPUT EXIT_CODE WANTED
run_case() {
  local got=0
  bash "$script" bash -c 'printf "%s\n" "$1"; exit "$2"' stand-in "$2" "$3" >/dev/null 2>&1 || got=$?
  if [ "$got" -ne "$4" ]; then
    echo "FAILED $1: exit code $got, wanted $4"
    failed=1
  else
    echo "ok $1"
  fi
}
run_case "verdict and exit code 0" "$passed" 0 0
run_case "a failed check, then exit code 0" "$failure" 0 1
run_case "a failed test named, exit code 0" $'[  FAILED  ] Suite.Case\r' 0 1
run_case "no verdict, exit code 0" $'[ RUN      ] Suite.Case\r' 0 1
run_case "a failed check, then a crash" "$failure" 139 139
run_case "nothing could run" "" 77 77
run_case "a verdict, then exit code 1" "$passed" 1 1
exit $failed
