#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's archive; does nothing when all are there.
# qt6-qpa-plugins and the fonts run the window on an X11 desktop; xvfb, xdotool and python3 check
# that it does (scripts/check-desktop.sh). clang and its runtime build the fuzz targets (scripts/fuzz.sh).
# dpkg-dev (dpkg-shlibdeps) and file let CPack make the Debian package (scripts/package.sh).
# Packages named as arguments are installed with them (scripts/windows/install-deps.sh).
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n libgl-dev
  libpugixml-dev libxml2-dev libxml2-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  qt6-qpa-plugins fonts-dejavu-core
  xvfb xauth xdotool python3
  dpkg-dev file
  "$@"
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
