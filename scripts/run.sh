#!/usr/bin/env bash
# Installs what is needed, builds the program and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target tabulo-cli
build/bin/tabulo-cli --help
