#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors and runs every test;
# then builds every test with AddressSanitizer + UBSan, the window's included, and runs them too;
# last, every fuzz target runs for 20 seconds (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Each tree is built here from nothing: a unity build (eight sources to one compiler run) reads the
# Qt, pugixml and test headers an eighth as often.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULO_WERROR=ON -DCMAKE_UNITY_BUILD=ON
cmake --build build -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"

# Line tables are all a sanitizer's report needs, and build much faster than full debug information.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTABULO_SANITIZE=ON \
  -DCMAKE_UNITY_BUILD=ON -DTABULO_BENCH=OFF -DTABULO_WERROR=ON
cmake --build build-asan -j "$jobs"
UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/fuzz.sh 20
