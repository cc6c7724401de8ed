#!/usr/bin/env bash
# Installs what the Windows build and its tests need from Debian's archive, on top of the Linux
# build's packages: the MinGW-w64 cross compiler (posix threads, which Qt needs), Wine, NSIS and
# Xvfb. Does nothing when all are there.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  qt6-base-dev-tools wine64 nsis xvfb xauth xdotool python3 xz-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
