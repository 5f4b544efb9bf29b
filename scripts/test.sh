#!/usr/bin/env bash
# Installs what is missing, checks the sources' format, builds and runs every
# test (offscreen, no display needed): first the normal build, then the same
# suite built with
# AddressSanitizer + UndefinedBehaviorSanitizer (and LeakSanitizer), which
# stop at the first report. PELMO_SKIP_SANITIZERS=1 leaves the second run out.
# Last, the Windows build's tests under Wine (scripts/test-windows.sh), when
# the libraries built for Windows are in their cache; it says so when they
# are not. PELMO_SKIP_WINDOWS=1 leaves them out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600)

if [ "${PELMO_SKIP_SANITIZERS:-0}" != 1 ]; then
  bash scripts/build.sh build-asan -DPELMO_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug
  cd build-asan
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900
fi

if [ "${PELMO_SKIP_WINDOWS:-0}" != 1 ]; then
  cd "$root"
  bash scripts/test-windows.sh
fi
