#!/usr/bin/env bash
# Installs what is needed, builds the program and runs its main job: the example books
# (examples/) turned into a JPK_KR file in build/, then checked against the official schema.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target tabulo-cli tabulo

out=build/JPK_KR_2016.xml
build/bin/tabulo-cli generate --settings examples/JPK_KR1_Ustawienia.ini examples/ksiegi_2016.txt -o "$out" --yes

# The official schema is built into the program: the check needs no schema folder and no network.
build/bin/tabulo-cli validate "$out" --offline
