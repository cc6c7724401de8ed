#!/usr/bin/env bash
# Packs the Windows programs already built in build-win/bin (or in $1/bin) into
# build-win/tabulo-<version>-win64.zip (portable: unpack and run) and
# build-win/tabulo-<version>-setup.exe (NSIS installer, scripts/windows/tabulo.nsi).
# Both come from one staging folder, build-win/package/tabulo-<version>-win64/. The DLLs are those
# the programs and their Qt plugins import, found in $TABULO_WIN_DEPS (default
# ~/.cache/tabulo/win64-deps); an import found neither there nor among Wine's Windows DLLs fails.
# Needs x86_64-w64-mingw32-objdump and -strip, makensis, python3 and Wine's DLLs (package wine64).
set -euo pipefail
build=$(realpath -m "${1:-$(dirname "$0")/../../build-win}")
cd "$(dirname "$0")/../.."
root=$PWD
deps=${TABULO_WIN_DEPS:-$HOME/.cache/tabulo/win64-deps}
out=$root/build-win
system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

fail() {
  echo "FAIL: package: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(tabulo VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
for f in tabulo.exe tabulo-cli.exe; do
  [ -f "$build/bin/$f" ] || fail "no $build/bin/$f (scripts/windows/build.sh builds it)"
done
[ -d "$deps/qt6/bin" ] || fail "no dependencies in $deps (see /work/shared/windows/README.md)"
[ -d "$system_dlls" ] || fail "no Wine DLLs in $system_dlls to tell Windows' own DLLs apart (install wine64)"
for tool in x86_64-w64-mingw32-objdump x86_64-w64-mingw32-strip makensis python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done

name=tabulo-$version-win64
stage=$out/package/$name
rm -rf "$out/package"
mkdir -p "$stage"/{platforms,styles,tls,translations,examples,licenses}

cp "$build/bin/tabulo.exe" "$build/bin/tabulo-cli.exe" "$stage/"
qt=$deps/qt6
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "$qt/plugins/tls/qschannelbackend.dll" "$stage/tls/" # HTTPS through Windows' own TLS
# Icons are PNG, which QtGui reads itself: no imageformats plugin is needed.

# Every DLL imported by what is staged, transitively; Windows' own (and its API sets, which
# name no file) are left to Windows.
find_dll() {
  local d
  for d in "$qt/bin" "$deps/libxml2/bin" "$deps/pugixml/bin" "$deps/runtime"; do
    [ -f "$d/$1" ] && { echo "$d/$1"; return; }
  done
}
declare -A seen=()
queue=("$stage"/*.exe "$stage"/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    key=${dll,,}
    [ -z "${seen[$key]:-}" ] || continue
    seen[$key]=1
    if found=$(find_dll "$dll") && [ -n "$found" ]; then
      cp "$found" "$stage/"
      queue+=("$stage/$dll")
    elif [[ $key != api-ms-win-* && $key != ext-ms-* && ! -f $system_dlls/$key ]]; then
      fail "$(basename "$file") imports $dll, found neither in $deps nor among Windows' DLLs"
    fi
  done
done
[ ! -e "$stage/Qt6Test.dll" ] || fail "Qt6Test.dll would be shipped"
# Debug information and symbol tables are of no use to a user and were two thirds of the size.
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

# Qt 6 takes the folder of a Qt6Core.dll lying beside the program for its prefix (as for
# windeployqt), so <prefix>/translations is found without a qt.conf.
cp "$qt/translations/qt_pl.qm" "$qt/translations/qtbase_pl.qm" "$stage/translations/"

cp -r examples/. "$stage/examples/"
cp README.md "$stage/"
lic=$stage/licenses
cp /usr/share/common-licenses/LGPL-3 "$lic/Qt-LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$lic/GPL-3.txt" # LGPL-3 builds on it
# Also covers Qt's bundled freetype, harfbuzz, pcre2, zlib, libpng and libjpeg, with their texts.
cp /usr/share/doc/libqt6core6/copyright "$lic/qt6-base-copyright.txt"
cp /usr/share/doc/libxml2/copyright "$lic/libxml2-copyright.txt"
cp /usr/share/doc/libpugixml1v5/copyright "$lic/pugixml-copyright.txt"
# libstdc++ and libgcc_s (GPL-3 with the GCC Runtime Library Exception), libwinpthread.
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$lic/gcc-runtime-copyright.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$lic/mingw-w64-winpthreads-copyright.txt"

# NSIS would read $ and " in a file name as its own syntax.
bad=$(cd "$stage" && find . -type f | { grep -v '^[./A-Za-z0-9_+-]*$' || true; })
[ -z "$bad" ] || fail "file names NSIS cannot take: $bad"

zip=$out/$name.zip
rm -f "$zip"
python3 - "$out/package" "$name" "$zip" <<'PY'
import os, sys, zipfile
base, top, target = sys.argv[1:]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in os.walk(os.path.join(base, top)):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, base))
PY

# The installer's file list, and the same list for its uninstaller, which removes only these.
lists=$out/package/files.nsh
winpath() { local p=${1#.}; printf '%s' "${p//\//\\}"; }
(
  cd "$stage"
  echo '!macro TabuloInstallFiles'
  find . -type d | sort | while read -r d; do
    echo "  SetOutPath \"\$INSTDIR$(winpath "$d")\""
    find "$d" -maxdepth 1 -type f | sort | while read -r f; do echo "  File \"$stage${f#.}\""; done
  done
  echo '!macroend'
  echo '!macro TabuloRemoveFiles'
  find . -type f | sort | while read -r f; do echo "  Delete \"\$INSTDIR$(winpath "$f")\""; done
  find . -mindepth 1 -type d | sort -r | while read -r d; do echo "  RMDir \"\$INSTDIR$(winpath "$d")\""; done
  echo '!macroend'
) >"$lists"
setup=$out/tabulo-$version-setup.exe
rm -f "$setup"
makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DFILES="$lists" -DOUTFILE="$setup" \
  -DSIZE_KB="$(du -sk "$stage" | cut -f1)" -DICON="$root/src/app/tabulo.ico" \
  scripts/windows/tabulo.nsi || fail "makensis failed"
[ -f "$setup" ] || fail "makensis made no $setup"

echo "ZIP: $zip ($(stat -c %s "$zip") bytes)"
echo "Installer: $setup ($(stat -c %s "$setup") bytes)"
