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

# Every option the program's help names is completed by bash and told of in
# the manual page; --format's and --interval's values are completed too, and
# nothing after --watch. The help needs no display.
completion=$prefix/share/bash-completion/completions/PelmoSearch
bash -n "$completion"
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _PelmoSearch; echo "${COMPREPLY[*]}"' \
    _ "$completion" PelmoSearch "$@"
}
options=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/PelmoSearch" --help |
  grep -oE '^ +(-[a-z?], )?--[a-z-]+' | grep -oE -- '--[a-z-]+')
[ "$(wc -l <<<"$options")" -ge 11 ] || { echo "too few options in the help: $options" >&2; exit 1; }
offered=" $(complete_words --) "
manual=$(zcat "$prefix/share/man/man1/PelmoSearch.1.gz")
for option in $options; do
  [[ $offered == *" $option "* ]] || { echo "bash does not complete $option: $offered" >&2; exit 1; }
  grep -qF -- "${option//-/\\-}" <<<"$manual" || { echo "the manual page lacks $option" >&2; exit 1; }
done
[ "$(complete_words --format '')" = "tsv csv json" ] || { echo "--format's values: $(complete_words --format '')" >&2; exit 1; }
[ "$(complete_words --interval '')" = "1 2 5 10 30" ] || { echo "--interval's values: $(complete_words --interval '')" >&2; exit 1; }
[ -z "$(complete_words --watch '')" ] || { echo "--watch offers: $(complete_words --watch '')" >&2; exit 1; }
echo "install check passed"
