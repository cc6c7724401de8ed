#!/usr/bin/env bash
# Builds the Windows (x86_64-w64-mingw32) dependencies of Tabulo from Debian 12's own source packages into
# $TABULO_WIN_DEPS (default ~/.cache/tabulo/win64-deps): qtbase 6.4.2 (Core, Gui, Widgets, Network, Test; Windows and
# offscreen platform plugins), libxml2 2.9.14 and pugixml 1.13 with Debian's patches, googletest 1.12.1.
# About an hour and a half on two cores. Needs: g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
# mingw-w64-tools qt6-base-dev qt6-base-dev-tools cmake ninja-build (scripts/windows/install-deps.sh); the source
# packages come through a private deb-src entry for bookworm main (set up below).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${TABULO_WIN_DEPS:-$HOME/.cache/tabulo/win64-deps}
src=${TMPDIR:-$(dirname "$(mktemp -u)")}/tabulo-win-src
mkdir -p "$out" "$src/apt/lists/partial"
export TABULO_WIN_DEPS=$out
# the source packages come from the same archive as the machine's binary packages
uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$uri" ] || uri=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list)
cat > "$src/apt/src.sources" <<SRC
Types: deb-src
URIs: $uri
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
apt_src=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$src/apt" -o Dir::State::Lists="$src/apt/lists")
apt-get "${apt_src[@]}" update > /dev/null
cd "$src"
apt-get "${apt_src[@]}" source --download-only qt6-base libxml2 pugixml googletest > /dev/null
tc="$here/mingw-w64-x86_64.cmake"
# source paths inside the binaries (diagnostics) read /build/src, not this machine's folders
map="-ffile-prefix-map=$src=/build/src"
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$tc" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map")

# libxml2 with Debian's patches (its security fixes); no iconv, zlib, lzma, HTTP or FTP
rm -rf libxml2-2.9.14 && tar xf libxml2_2.9.14+dfsg.orig.tar.xz
(cd libxml2-2.9.14 && tar xf ../libxml2_2.9.14+dfsg-*.debian.tar.xz &&
 grep -v '^#' debian/patches/series | while read -r p; do [ -n "$p" ] && patch -p1 -s < "debian/patches/$p"; done)
cmake "${common[@]}" -S libxml2-2.9.14 -B b-xml2 -DCMAKE_INSTALL_PREFIX="$out/libxml2" -DBUILD_SHARED_LIBS=ON \
  -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF \
  -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_ICU=OFF
cmake --build b-xml2 && cmake --install b-xml2

rm -rf pugixml-1.13 && tar xf pugixml_1.13.orig.tar.gz
cmake "${common[@]}" -S pugixml-1.13 -B b-pugi -DCMAKE_INSTALL_PREFIX="$out/pugixml" -DBUILD_SHARED_LIBS=ON
cmake --build b-pugi && cmake --install b-pugi

rm -rf googletest-release-1.12.1 && tar xf googletest_1.12.1.orig.tar.gz
cmake "${common[@]}" -S googletest-release-1.12.1 -B b-gtest -DCMAKE_INSTALL_PREFIX="$out/googletest" -DBUILD_SHARED_LIBS=OFF
cmake --build b-gtest && cmake --install b-gtest

# qtbase with the host's Qt 6.4.2 tools; Qt's bundled zlib, pcre2, freetype, harfbuzz, libpng, libjpeg;
# no tablet events: Debian's source leaves out the wintab header that the Windows plugin would need for them
rm -rf qtbase-everywhere-src-6.4.2 && tar xf qt6-base_6.4.2+dfsg.orig.tar.xz
# Qt 6.4.2's Windows plugin calls the dynamic-GL context even when OpenGL is off; guard it as the rest of the file is
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
  qtbase-everywhere-src-6.4.2/src/plugins/platforms/windows/qwindowswindow.cpp
cmake "${common[@]}" -S qtbase-everywhere-src-6.4.2 -B b-qt -DCMAKE_INSTALL_PREFIX="$out/qt6" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON -DFEATURE_xml=OFF -DINPUT_openssl=no \
  -DFEATURE_tabletevent=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF
cmake --build b-qt --parallel "$(nproc)" && cmake --install b-qt

# Qt's Polish translations do not depend on the platform
mkdir -p "$out/qt6/translations" && cp /usr/share/qt6/translations/{qt,qtbase}_pl.qm "$out/qt6/translations/"
# the MinGW runtime DLLs a program needs beside it
mkdir -p "$out/runtime"
cp /usr/lib/gcc/x86_64-w64-mingw32/12-posix/{libstdc++-6.dll,libgcc_s_seh-1.dll} /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$out/runtime/"
echo "$out"
