#!/usr/bin/env bash
# Tests the Windows build under Wine, against the sample site running here:
#  1. the tests that need no desktop, built for Windows, run by CTest under Wine;
#  2. the packed program's `--search T25 --format json` prints what the Linux
#     build prints, byte for byte, and code page 936 converts alike (every
#     conversion compared);
#  3. the installer installs and uninstalls silently (/S);
#  4. the window, on a virtual display, searches the sample site and lists its rows.
# The libraries built for Windows must be in the cache (scripts/windows.sh
# deps makes it; a first build takes long). Without it this says so and
# stops, unless PELMO_WINDOWS_BUILD_DEPS=1 asks for the build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cache=${PELMO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelmo-windows}

if [ ! -e "$cache/done/all" ] && [ "${PELMO_WINDOWS_BUILD_DEPS:-0}" != 1 ]; then
  echo "SKIPPED the Windows tests: no libraries built for Windows in $cache."
  echo "  'bash scripts/windows.sh deps' builds them once (about an hour on two cores)."
  exit 0
fi

bash scripts/windows.sh program
bash scripts/windows.sh pack
build=$root/build-windows
version=$(sed -n 's/^project(PelmoSearch VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$build/stage/PelmoSearch-$version

say() { printf '\n== %s (%s)\n' "$*" "$(date +%T)"; }

# A Wine prefix of the tests' own, made once; no Mono or Gecko asked for.
export WINEPREFIX=$cache/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  say "making the Wine prefix"
  timeout 600 wineboot -i >/dev/null 2>&1
  timeout 120 wineserver -w
fi
# One Wine server for the whole run, started here: a test's process does not
# start it, nor the services that would hold the test's output open.
wineserver -p 2>/dev/null || true  # one already running serves as well
timeout 120 wine cmd /c exit >/dev/null 2>&1 || true
site_pid=
site_log=
cleanup() {
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
  [ -n "$site_log" ] && rm -f "$site_log"
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

say "the tests built for Windows, under Wine"
(cd "$build" && ctest -j "$(nproc)" --output-on-failure --timeout 600)

# The Linux build's program and sample site, for the comparison.
if [ ! -x build/app/PelmoSearch ] || [ ! -x build/sample-site/sample-site ]; then
  bash scripts/build.sh
fi
site_log=$(mktemp)
build/sample-site/sample-site --port 0 >"$site_log" 2>&1 &
site_pid=$!
for _ in $(seq 1 300); do
  grep -q 'http://' "$site_log" && break
  sleep 0.1
done
site=$(grep -o 'http://[0-9.:]*/' "$site_log" | head -1)
[ -n "$site" ] || { echo "the sample site did not start"; cat "$site_log"; exit 1; }

say "--search under Wine against the Linux build, at $site"
linux_out=$(mktemp) windows_out=$(mktemp)
HOME=$(mktemp -d) build/app/PelmoSearch --search T25 --format json --site "$site" >"$linux_out"
wine "$stage/PelmoSearch.exe" --search T25 --format json --site "$site" >"$windows_out"
if cmp "$linux_out" "$windows_out"; then
  echo "the same $(wc -c <"$linux_out") bytes ($(grep -c '"url"' "$linux_out" || true) rows)"
else
  diff <(head -c 2000 "$linux_out") <(head -c 2000 "$windows_out") || true
  exit 1
fi
rm -f "$linux_out" "$windows_out"

say "code page 936: every conversion, under Wine against the Linux build"
linux_tables=$(mktemp) windows_tables=$(mktemp)
build/tests/cp936_tables "$linux_tables"
WINEPATH=$(bash scripts/windows.sh winepath) wine "$build/tests/cp936_tables.exe" "$windows_tables"
if cmp -s "$linux_tables" "$windows_tables"; then
  echo "the same $(wc -l <"$linux_tables") conversions"
else
  echo "$(diff "$linux_tables" "$windows_tables" | grep -c '^<') conversions differ, for example:"
  diff "$linux_tables" "$windows_tables" | head -20
  exit 1
fi
rm -f "$linux_tables" "$windows_tables"

say "the installer, silently"
setup=$build/PelmoSearch-$version-setup.exe
installed=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')")/Programs/PelmoSearch
rm -rf "$installed"
wine "$setup" /S
[ -e "$installed/PelmoSearch.exe" ] && [ -e "$installed/platforms/qwindows.dll" ] &&
  [ -e "$installed/uninstall.exe" ] || { echo "not installed in $installed"; exit 1; }
wine "$installed/PelmoSearch.exe" --version
# The uninstaller copies itself away and returns at once: its work is waited for.
wine "$installed/uninstall.exe" /S
for _ in $(seq 1 600); do
  [ -e "$installed" ] || break
  sleep 0.1
done
[ ! -e "$installed" ] || { echo "left behind: $(ls -R "$installed")"; exit 1; }
echo "installed and uninstalled in $installed"

say "the window on a virtual display"
PELMO_WINDOWS_PREFIX=$cache/prefix bash "$root/scripts/windows-window-check.sh" "$build" "$site" "$site_log"
