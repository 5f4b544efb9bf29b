#!/usr/bin/env bash
# Configures and builds the program, the sample site and the tests.
#   scripts/build.sh [FOLDER] [CMAKE ARGUMENTS...]
# FOLDER (default build/) is where it builds; the other arguments go to CMake's
# configure step (e.g. -DTicketSiteRoot=... or -DPELMO_SANITIZE=address). The
# build type is RelWithDebInfo unless one is given.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=build
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  folder="$1"
  shift
fi
cmake -S . -B "$folder" "$@" >/dev/null
cmake --build "$folder" -j "$(nproc)"
