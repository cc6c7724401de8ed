#!/usr/bin/env bash
# Builds the Debian package build/tabulo_<version>_amd64.deb: the two programs (stripped), the
# icons, the desktop entry and the README, with the dependencies dpkg-shlibdeps finds. Only the
# two programs are built for it; the version is the one in CMakeLists.txt's project().
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target tabulo tabulo-cli
log=$(cd build && cpack --config CPackConfig.cmake -G DEB -B "$PWD") || { echo "$log"; exit 1; }
echo "$log"
deb=$(sed -n 's|^CPack: - package: \(.*\) generated\.$|\1|p' <<<"$log")
deb=build/$(basename "$deb")
[ -f "$deb" ] || { echo "cpack named no package"; exit 1; }
echo "Package: $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb -f "$deb" Depends | sed 's/^/Depends: /'
echo "Install it with: apt install ./$deb"
