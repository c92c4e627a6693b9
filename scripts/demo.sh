#!/usr/bin/env bash
# Sets the machine up, builds the program and runs the main job: an export from the embedded
# demo database (created on first use) into ~/Velmora-Export.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel --target velmora qbxsalesstatistic
exec build/src/apps/velmora export "$@"
