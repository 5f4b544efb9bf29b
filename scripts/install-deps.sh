#!/usr/bin/env bash
# Installs, from Debian's archive, whatever the build, the demo and the tests
# need and this machine lacks. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libgl-dev
  libsqlite3-dev libre2-dev libxml2-dev libcpp-httplib-dev libglib2.0-dev qtkeychain-qt6-dev libsecret-1-0
  fonts-wqy-microhei
  desktop-file-utils appstream
  dpkg-dev file lintian systemd
  xvfb xauth xdotool dbus-daemon at-spi2-core python3-pyatspi python3-xlib gnome-keyring
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
