#!/usr/bin/env bash
# Sets the machine up, checks the C++ files' format, builds everything (a compiler warning is an
# error), runs the fuzz targets for a bounded time, builds the Debian package and tests it
# installed, then every test; ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/format-check.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON >/dev/null
cmake --build build --parallel
bash scripts/fuzz.sh 15
# The Debian package, installed into a scratch root and run from there.
deb=$(bash scripts/package.sh)
bash packaging/test_package.sh "$deb"
cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 900
