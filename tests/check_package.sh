#!/usr/bin/env bash
# Builds the Debian package from the build tree into a scratch folder, as
# scripts/package.sh does into build/, and checks it: lintian finds no error or
# warning, the control fields and the files are the ones users get, and apt
# could install it here. Nothing is installed on this machine.
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
deb=$out/pelmosearch_${version}_$(dpkg --print-architecture).deb
test -f "$deb" || { echo "no package at $deb" >&2; ls "$out" >&2; exit 1; }
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# The control fields: ours by hand, the libraries from dpkg-shlibdeps.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = pelmosearch ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project says $version"
[ "$(field Section)" = net ] || fail "Section: $(field Section)"
[ "$(field Maintainer)" = "PelmoSearch developers <pelmosearch@fernlow.invalid>" ] ||
  fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
for dep in 'fonts-wqy-microhei' 'libqt6widgets6 (>= ' 'libqt6network6 (>= ' 'libre2-9 (>= ' 'libxml2 (>= ' 'libsqlite3-0 (>= '; do
  [[ ", $depends," == *", $dep"* ]] || fail "Depends lacks '$dep': $depends"
done
# The plugins Qt loads at run time, which no library scan finds: the platform
# plugins, by their whole name.
for dep in 'qt6-qpa-plugins'; do
  [[ ", $depends," =~ ", $dep"( \(|,) ]] || fail "Depends lacks '$dep': $depends"
done
# The store reaches SQLite itself: nothing of Qt SQL is needed.
[[ ", $depends," != *", libqt6sql6"* ]] || fail "Depends names Qt's SQL: $depends"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description: $(field Description)"

# Every file with its mode and owner; folders are left to lintian.
expected=$(sort <<'LIST'
-rwxr-xr-x root/root ./usr/bin/PelmoSearch
-rw-r--r-- root/root ./usr/lib/PelmoSearch/plugins/libpelmo_charts.so
-rw-r--r-- root/root ./usr/lib/PelmoSearch/plugins/libpelmo_network.so
-rw-r--r-- root/root ./usr/share/applications/com.fernlow.PelmoSearch.desktop
-rw-r--r-- root/root ./usr/share/bash-completion/completions/PelmoSearch
-rw-r--r-- root/root ./usr/share/doc/pelmosearch/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/pelmosearch/copyright
-rw-r--r-- root/root ./usr/share/doc/pelmosearch/examples/pelmosearch-watch.service
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/com.fernlow.PelmoSearch.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/com.fernlow.PelmoSearch.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/com.fernlow.PelmoSearch.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/com.fernlow.PelmoSearch.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/com.fernlow.PelmoSearch.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/com.fernlow.PelmoSearch.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/com.fernlow.PelmoSearch.svg
-rw-r--r-- root/root ./usr/share/man/man1/PelmoSearch.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/com.fernlow.PelmoSearch.metainfo.xml
LIST
)
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
diff <(echo "$expected") <(echo "$actual") || fail "the package's files differ from the list (< expected, > packed)"

# The changelog's latest entry is this version, and the copyright file is
# machine-readable.
dpkg-deb --extract "$deb" "$out/root"
doc=$out/root/usr/share/doc/pelmosearch
logged=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog --file - --show-field Version)
[ "$logged" = "$version" ] || fail "the changelog's latest entry is $logged, the package $version"
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file does not start with the machine-readable Format line"

# The example user service watches with the packed program, and systemd reads
# it without a word (it checks its keys and that the command is there).
unit=$doc/examples/pelmosearch-watch.service
grep -qx 'ExecStart=/usr/bin/PelmoSearch --watch T25 --interval 5' "$unit" ||
  fail "the example unit does not run /usr/bin/PelmoSearch --watch: $(grep ExecStart "$unit")"
sed "s|^ExecStart=/usr/bin/|ExecStart=$out/root/usr/bin/|" "$unit" >"$out/pelmosearch-watch.service"
if ! verified=$(systemd-analyze verify --man=no "$out/pelmosearch-watch.service" 2>&1) || [ -n "$verified" ]; then
  fail "systemd finds fault with the example unit: $verified"
fi

# The packed program searches the sample site it is pointed at with --site,
# with no display and a settings folder of its own, and prints the offers.
"$build/sample-site/sample-site" --port 0 >"$out/site.log" 2>&1 &
site=$!
# The site may be gone and reaped by then: kill failing must not fail the check.
trap 'kill $site 2>/dev/null || true; rm -rf "$out"' EXIT
root=
for _ in $(seq 600); do
  root=$(grep -oE 'serving http://[^ ]+' "$out/site.log" | cut -d' ' -f2) && [ -n "$root" ] && break
  kill -0 $site 2>/dev/null || break
  sleep 0.1
done
if [ -z "$root" ]; then
  fail "the sample site did not start: $(cat "$out/site.log")"
elif ! listings=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$out/config" \
                    "$out/root/usr/bin/PelmoSearch" --site "$root" --search T25 2>"$out/search.err"); then
  fail "PelmoSearch --search failed: $(cat "$out/search.err")"
else
  header=$(head -n 1 <<<"$listings")
  [ "$header" = "$(printf 'title\ttrain\tcarriage\tdeparture\tupdated\turl')" ] || fail "--search printed the header $header"
  rows=$(tail -n +2 <<<"$listings")
  [ -n "$rows" ] || fail "--search printed no offers for T25"
  strays=$(awk -F'\t' -v root="$root" '$2 != "T25" || index($6, root) != 1' <<<"$rows")
  [ -z "$strays" ] || fail "--search printed offers that are not the site's T25 ones: $strays"
fi
kill $site 2>/dev/null || true

# Lintian: errors and warnings fail, the rest is shown.
lintian --fail-on error,warning --display-info --show-overrides "$deb" || fail "lintian reports errors or warnings"

# apt resolves the dependencies from this system's sources without installing.
if ! sim=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1); then
  echo "$sim" >&2
  fail "apt cannot install the package here"
elif ! grep -q '^Inst pelmosearch ' <<<"$sim"; then
  echo "$sim" >&2
  fail "apt would not install the package (is it installed already?)"
fi

[ "$failed" -eq 0 ] && echo "package check passed: $(basename "$deb")"
exit "$failed"
