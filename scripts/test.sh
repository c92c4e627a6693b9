#!/usr/bin/env bash
# Sets the machine up, checks the C++ files' format, builds everything (a compiler warning is an
# error), runs the fuzz targets for a bounded time, builds the Debian package and tests it
# installed, runs the sanitizer stages (every test under ASan/UBSan, the database and
# reliability tests under TSan, each in a build folder of its own: scripts/sanitize.sh), then
# every test of the main build; ends with that ctest's summary. Fails when any stage fails; a
# failed sanitizer stage is named once more after the summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/format-check.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON >/dev/null
cmake --build build
bash scripts/fuzz.sh 15
# The Debian package, installed into a scratch root and run from there.
deb=$(bash scripts/package.sh)
bash packaging/test_package.sh "$deb"
failed=()
for stage in address thread; do
  bash scripts/sanitize.sh "$stage" || failed+=("$stage")
done
echo "== main build"
status=0
(cd build && ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 900) ||
  status=$?
if ((${#failed[@]})); then
  echo "test: the sanitizer stage(s) ${failed[*]} failed, see their output above" >&2
  exit 1
fi
exit $status
