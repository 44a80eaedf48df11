#!/usr/bin/env bash
# The launcher's matching path end to end on a warm 1 GiB archive (launch-benchmark): the digest
# as it was taken before progress was shown, the launch with its progress never shown, and the
# launch with its progress shown; natively (the line, on a pseudo-terminal made by script(1))
# and as the 32-bit Windows build under Wine (the window, on a virtual display).
#
# bench/launch.sh [RUNS] [BUILD_ROOT]
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
runs=${1:-9}
root=$(realpath -m "${2:-build}")
wine_run=$PWD/cmake/wine-run.sh

for preset in release win32; do
  cmake --preset "$preset" -B "$root/$preset" >/dev/null
  cmake --build "$root/$preset" -j2 --target launch-benchmark >/dev/null
done

game=$root/bench-data/launch
mkdir -p "$game/Data"
archive=$game/Data/English.big
[ "$(stat -c %s "$archive" 2>/dev/null)" == $((1 << 30)) ] ||
  head -c 1G /dev/urandom >"$archive"
cat "$archive" >/dev/null

echo "== native (release), standard error on a terminal"
(cd "$game" && script -qec "$root/release/bench/launch-benchmark $runs" /dev/null | tr -d '\r' |
  sed 's/\x1b\[K//g' | grep -v "Kontrola")

echo "== 32-bit Windows build under Wine, on a virtual display"
export WINEPREFIX=$root/bench-data/wineprefix WINEDEBUG=-all
read_end=$(mktemp -u)
mkfifo "$read_end"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$read_end" 2>/dev/null &
xvfb=$!
trap 'wineserver -k || true; kill $xvfb; rm -f "$read_end"' EXIT
export DISPLAY=:$(head -n1 "$read_end")
# A first start prepares the prefix and the server, which no measurement should pay for.
(cd "$game" && "$wine_run" "$WINEPREFIX" "$root/win32/bench/launch-benchmark.exe" 1 >/dev/null)
# With no window manager on the display, Wine waits up to 2 s at every window's destruction for
# one to withdraw it (a desktop's window manager does so at once, and Windows has no such wait):
# its windows are left unmanaged here, so that the figure is the window's cost, not that wait.
"$wine_run" "$WINEPREFIX" "$WINEPREFIX/drive_c/windows/system32/reg.exe" add \
  'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
(cd "$game" && "$wine_run" "$WINEPREFIX" "$root/win32/bench/launch-benchmark.exe" "$runs")
