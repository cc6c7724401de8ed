#!/usr/bin/env bash
# Builds tabulo.exe, tabulo-cli.exe and the test programs for Windows (x86_64-w64-mingw32) into
# build-win/ from the same CMakeLists.txt, warnings as errors. The dependencies come from
# scripts/windows/deps.sh (unpacked or built once into $TABULO_WIN_DEPS).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/windows/install-deps.sh
deps=$(scripts/windows/deps.sh)
export TABULO_WIN_DEPS=$deps
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$deps/qt6;$deps/libxml2;$deps/pugixml;$deps/googletest" -DQT_HOST_PATH=/usr \
  -DCMAKE_BUILD_TYPE=Release -DTABULO_WERROR=ON -DTABULO_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
cmake --build build-win -j "$(nproc)"
