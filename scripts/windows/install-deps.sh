#!/usr/bin/env bash
# Installs what the Windows build and its tests need from Debian's archive, on top of the Linux
# build's packages: the MinGW-w64 cross compiler (posix threads, which Qt needs), Wine, NSIS and
# Xvfb. Does nothing when all are there.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec scripts/install-deps.sh \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 \
  qt6-base-dev-tools wine64 nsis xvfb xauth xdotool python3 xz-utils
