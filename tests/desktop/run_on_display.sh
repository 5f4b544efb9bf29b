#!/usr/bin/env bash
# Runs a desktop check on a fresh virtual display with its own D-Bus session,
# large enough for the window at twice its size. Debian's own Python is used,
# since the AT-SPI bindings are installed for it.
set -euo pipefail
here=$(dirname "$0")
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
  dbus-run-session -- env PYTHONPATH="$here" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$@"
