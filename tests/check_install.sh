#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the desktop finds a
# valid entry, icon and metainfo there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
id=com.fernlow.PelmoSearch
test -x "$prefix/bin/PelmoSearch"
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
test -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
for size in 16 32 48 64 128 256; do test -s "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"; done
grep -q '^Exec=PelmoSearch$' "$prefix/share/applications/$id.desktop"
echo "install check passed"
