#!/usr/bin/env bash
# The Windows build's window under Wine, on a virtual X display, with Qt's
# Windows platform plugin (Wine draws its windows on the display):
#  - the window test built for Windows (tst_window_addresses) searches a
#    sample site and checks the rows the window lists;
#  - the packed program, started with a search text, searches the sample site
#    and is photographed (build-windows/window-under-wine.png).
#   scripts/windows-window-check.sh BUILD_FOLDER SITE_ROOT SITE_LOG
# Needs the Wine prefix of scripts/test-windows.sh (WINEPREFIX set).
set -euo pipefail
build=$1 site=$2 site_log=$3
prefix=${PELMO_WINDOWS_PREFIX:?}
version=$(sed -n 's/^project(PelmoSearch VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
stage=$build/stage/PelmoSearch-$version

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
export DISPLAY=$display
# Wine picks its display driver when its server starts: a server started
# without a display draws nowhere. One is started afresh on this display.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
timeout 120 wine cmd /c exit >/dev/null 2>&1 || true

winepath=$(bash "$(dirname "$0")/windows.sh" winepath)

for test in tst_window_addresses; do
  echo "-- $test with the windows platform plugin"
  WINEPATH=$winepath QT_PLUGIN_PATH="Z:$prefix/plugins" timeout 600 \
    cmake -DTEST="$build/tests/$test.exe" -DLOG="$build/tests/$test-display.log" -DPLATFORM=windows \
    -P "$(dirname "$0")/../tests/windows-run.cmake"
done

echo "-- the packed program, searching T25 at $site"
before=$(grep -c 'T25' "$site_log" || true)
wine "$stage/PelmoSearch.exe" --site "$site" T25 >/dev/null 2>&1 &
program=$!
for _ in $(seq 1 600); do
  [ "$(grep -c 'T25' "$site_log" || true)" -gt "$before" ] && break
  sleep 0.1
done
[ "$(grep -c 'T25' "$site_log" || true)" -gt "$before" ] || { echo "the window did not search"; exit 1; }
# The picture is for people to look at, once the window is up and has had a
# moment to list the rows; nothing is decided by it.
timeout 60 xdotool search --sync --name 'PelmoSearch|火车票' >/dev/null 2>&1 || true
sleep 2
/usr/bin/python3 "$(dirname "$0")/screenshot.py" "$build/window-under-wine.png"
echo "the window searched the sample site; its picture: $build/window-under-wine.png"
