#!/usr/bin/env bash
# Installs what is missing, builds, starts the bundled sample site on
# 127.0.0.1:8808 and runs the program against it. The site stops with the
# program. It lists one more offer every minute, so the watch for new offers
# (the 自动刷新 box) has something to find.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
No display: PelmoSearch is a desktop program and needs one.
On a machine without a screen, run it on a virtual display:
    xvfb-run -a bash scripts/run-demo.sh
MSG
  exit 1
fi

build/sample-site/sample-site --port 8808 --new-every 60 &
site=$!
trap 'kill $site 2>/dev/null || true' EXIT
build/app/PelmoSearch
