#!/usr/bin/env bash
# Configures and builds the program, the sample site and the tests in build/.
# Extra arguments go to CMake's configure step (e.g. -DTicketSiteRoot=...).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j "$(nproc)"
