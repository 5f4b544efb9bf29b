#!/usr/bin/env bash
# Builds the program for Windows x86-64 on Debian: the cross compilers and
# tools come from Debian's archive, the libraries the program needs are built
# from Debian's own source packages, once, into a cache folder outside the
# tree that later runs reuse. Then the program and its tests are built and
# packed as an NSIS installer and a portable zip.
#
#   bash scripts/windows.sh            everything, ending with the installer and the zip
#   bash scripts/windows.sh deps       only the libraries, into the cache
#   bash scripts/windows.sh program    the libraries if missing, then the program and tests
#   bash scripts/windows.sh winepath   the WINEPATH that runs a program of the build
#
# PELMO_WINDOWS_CACHE moves the cache (default ~/.cache/pelmo-windows).
# The installer and the zip land in build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cache=${PELMO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelmo-windows}
prefix=$cache/prefix
jobs=${PELMO_WINDOWS_JOBS:-$(nproc)}
toolchain=$root/cmake/windows/mingw-w64-x86_64.cmake
export PELMO_WINDOWS_PREFIX=$prefix
mkdir -p "$cache/src" "$cache/build" "$prefix" "$cache/done"

say() { printf '\n== %s (%s)\n' "$*" "$(date +%T)"; }

install_tools() {
  local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    nsis wine64 wine dpkg-dev xz-utils zip ninja-build cmake pkg-config tcl gcc make perl
    python3 unicode-data xvfb xdotool python3-xlib
    qt6-base-dev qt6-base-dev-tools)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt-get source with a sources list of our own, so the machine's apt set-up
# stays as it is.
apt_own() {
  local apt=$cache/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  echo "deb-src http://deb.debian.org/debian bookworm main" > "$apt/sources.list"
  apt-get -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" "$@"
}

# The source packages, unpacked once as src/<package>.
fetch_sources() {
  local wanted=(qt6-base re2 libxml2 sqlite3 cpp-httplib)
  local need=()
  for p in "${wanted[@]}"; do [ -d "$cache/src/$p" ] || need+=("$p"); done
  [ ${#need[@]} -eq 0 ] && return 0
  say "fetching source packages: ${need[*]}"
  apt_own update -qq
  (cd "$cache/src" && apt_own source --download-only "${need[@]}" >/dev/null)
  for p in "${need[@]}"; do
    local dsc
    dsc=$(ls "$cache/src/${p}"_*.dsc | head -1)
    rm -rf "$cache/src/$p.tmp"
    dpkg-source --no-check -x "$dsc" "$cache/src/$p.tmp" >/dev/null
    mv "$cache/src/$p.tmp" "$cache/src/$p"
  done
}

# Runs a build step once; its marker in done/ says it finished.
once() {
  local name=$1; shift
  [ -e "$cache/done/$name" ] && return 0
  say "building $name"
  "$@"
  touch "$cache/done/$name"
}

cmake_cross() {
  local src=$1 dir=$2; shift 2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  cmake --install "$dir" >/dev/null
}

# SQLite's one-file form is made on this machine (its tools run here), then
# compiled for Windows as a DLL.
build_sqlite3() {
  local host=$cache/build/sqlite3-host
  rm -rf "$host" && mkdir -p "$host"
  (cd "$host" && "$cache/src/sqlite3/configure" --disable-tcl --disable-readline >/dev/null &&
    make -j "$jobs" sqlite3.c >/dev/null)
  mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
  x86_64-w64-mingw32-gcc-posix -O2 -shared -DSQLITE_THREADSAFE=1 \
    -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_API='__declspec(dllexport)' \
    -o "$prefix/bin/libsqlite3-0.dll" -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a" \
    "$host/sqlite3.c"
  cp "$host/sqlite3.h" "$cache/src/sqlite3/src/sqlite3ext.h" "$prefix/include/"
  local version
  version=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$host/sqlite3.h")
  cat > "$prefix/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
}

# Debian's RE2 leaves out its generated tables; they are made again as
# Debian makes them, from the unicode-data package.
build_re2() {
  local src=$cache/src/re2
  (cd "$src" && perl re2/make_perl_groups.pl > re2/perl_groups.cc &&
    python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc &&
    python3 re2/make_unicode_groups.py > re2/unicode_groups.cc)
  cmake_cross "$src" "$cache/build/re2" -DBUILD_SHARED_LIBS=ON -DRE2_BUILD_TESTING=OFF
  # The program finds RE2 through pkg-config, as on Debian.
  cat > "$prefix/lib/pkgconfig/re2.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: re2
Description: RE2 is a fast, safe, thread-friendly regular expression engine.
Version: 0.0.0
Libs: -L\${libdir} -lre2
Cflags: -I\${includedir}
PC
}

build_libxml2() {
  cmake_cross "$cache/src/libxml2" "$cache/build/libxml2" -DBUILD_SHARED_LIBS=ON \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF
}

# Qt base with what the program uses: Core, Gui, Widgets, Network (TLS through
# the system's Schannel) and Test. The host tools (moc, rcc, uic) are Debian's
# own Qt 6.4.2.
build_qtbase() {
  # Qt 6.4.2's Windows plugin asks for OpenGL's context whenever OpenGL may be
  # loaded at run time, also in a build without OpenGL.
  sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$cache/src/qt6-base/src/plugins/platforms/windows/qwindowswindow.cpp"
  cmake_cross "$cache/src/qt6-base" "$cache/build/qtbase" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DBUILD_SHARED_LIBS=ON \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_openssl=OFF -DFEATURE_jpeg=OFF \
    -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_sql_sqlite=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_schannel=ON
}

deps() {
  install_tools
  fetch_sources
  once sqlite3 build_sqlite3
  once re2 build_re2
  once libxml2 build_libxml2
  once qtbase build_qtbase
  # The library in its one-header form, for the sample site and the tests'
  # servers (Debian's package is built as a shared library).
  mkdir -p "$prefix/include"
  cp "$cache/src/cpp-httplib/httplib.h" "$prefix/include/"
  touch "$cache/done/all"
}

# The compiler's own DLLs (C++ library, GCC's, threads).
runtime_dirs() {
  local cxx=x86_64-w64-mingw32-g++-posix
  dirname "$($cxx -print-file-name=libstdc++-6.dll)"
  dirname "$($cxx -print-file-name=libwinpthread-1.dll)"
}

build=$root/build-windows

program() {
  [ -e "$cache/done/all" ] || deps
  say "building the program and its tests"
  local runtime
  runtime=$(runtime_dirs | sort -u | paste -sd';')
  PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR= \
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DPELMO_WINDOWS_PREFIX="$prefix" \
    -DPELMO_WINDOWS_RUNTIME="$runtime" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DPELMO_BUILD_TESTS="${PELMO_WINDOWS_TESTS:-ON}" >/dev/null
  cmake --build "$build" -j "$jobs"
}

# The DLLs a program or library loads, and theirs, found among the libraries
# built for Windows and the compiler's; Windows' own are left out.
dll_closure() {
  local -A seen=()
  local queue=("$@") dirs=("$prefix/bin" $(runtime_dirs))
  while [ ${#queue[@]} -gt 0 ]; do
    local file=${queue[0]}
    queue=("${queue[@]:1}")
    local name
    for name in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
      [ -n "${seen[$name]:-}" ] && continue
      seen[$name]=1
      local dir
      for dir in "${dirs[@]}"; do
        if [ -e "$dir/$name" ]; then
          echo "$dir/$name"
          queue+=("$dir/$name")
          break
        fi
      done
    done
  done
}

version() {
  sed -n 's/^project(PelmoSearch VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}

# The program's folder as it is installed: the program, Qt's plugins for the
# Windows desktop, TLS and the style, and every DLL they load.
stage() {
  local dir=$build/stage/PelmoSearch-$(version)
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$build/app/PelmoSearch.exe" "$dir/"
  local plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll)
  local plugin
  for plugin in "${plugins[@]}"; do
    mkdir -p "$dir/$(dirname "$plugin")"
    cp "$prefix/plugins/$plugin" "$dir/$plugin"
  done
  local dll
  for dll in $(dll_closure "$dir/PelmoSearch.exe" "${plugins[@]/#/$dir/}" | sort -u); do
    cp "$dll" "$dir/"
  done
  x86_64-w64-mingw32-strip --strip-unneeded "$dir"/*.exe "$dir"/*.dll "$dir"/*/*.dll
  cp "$root/README.md" "$dir/README.md"
  echo "$dir"
}

pack() {
  say "packing"
  local dir
  dir=$(stage | tail -1)
  local name
  name=$(basename "$dir")
  rm -f "$build/$name-portable.zip" "$build/PelmoSearch-$(version)-setup.exe"
  (cd "$(dirname "$dir")" && zip -qr -9 "$build/$name-portable.zip" "$name")
  makensis -V2 -DVERSION="$(version)" -DSTAGE="$dir" -DOUTFILE="$build/PelmoSearch-$(version)-setup.exe" \
    "$root/windows/installer.nsi"
  ls -l "$build/PelmoSearch-$(version)-setup.exe" "$build/$name-portable.zip"
}

case "${1:-all}" in
  deps) deps ;;
  program) program ;;
  pack) pack ;;
  all) program && pack ;;
  # WINEPATH for a program of the build: the build's folder, the libraries
  # built for Windows and the compiler's runtime.
  winepath) printf 'Z:%s' "$build"; for dir in "$prefix/bin" $(runtime_dirs | sort -u); do printf ';Z:%s' "$dir"; done; echo ;;
  step) install_tools; fetch_sources; once "$2" "build_$2" ;;
  *) echo "usage: $0 [deps|program|pack|all]" >&2; exit 2 ;;
esac
