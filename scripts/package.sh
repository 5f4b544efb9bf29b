#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package
# build/pelmosearch_<version>_<arch>.deb (`apt install ./build/pelmosearch_…deb`).
# Extra arguments go to CMake's configure step, as for build.sh
# (e.g. -DTicketSiteRoot=https://tickets.example.cn/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh "$@"
cd build
cpack -G DEB
