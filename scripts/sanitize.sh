#!/usr/bin/env bash
# Builds everything with sanitizers into a build folder of its own and runs tests there under
# them; ends with ctest's summary and fails when a test fails, and so on every sanitizer finding
# (a finding ends the test's process with an error). Among the tests are the sanitizer probes
# (sanitizers/), which show that this build's sanitizers do make a faulty program fail.
#   bash scripts/sanitize.sh address   AddressSanitizer, LeakSanitizer, UBSan in build-asan: every test
#   bash scripts/sanitize.sh thread    ThreadSanitizer in build-tsan: the database and reliability tests
# Further arguments go to ctest (e.g. -R SqliteFault). The build's output lands in
# <folder>/build.log and is shown when the build fails.
set -euo pipefail
SECONDS=0
cd "$(dirname "$0")/.."
root=$PWD
stage=${1:-}
shift || true
case "$stage" in
  address) dir=build-asan sanitizers=address,undefined tests=() ;;
  thread) dir=build-tsan sanitizers=thread tests=(-L 'database|reliability|sanitizer-probe') ;;
  *) echo "usage: bash scripts/sanitize.sh address|thread [ctest arguments]" >&2; exit 2 ;;
esac

# The build runs the test programs too (to list their tests), so the options hold for it as well.
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/sanitizers/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1
export TSAN_OPTIONS=second_deadlock_stack=1

echo "== sanitizer stage '$stage' ($sanitizers) in $dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE="$sanitizers" \
      -DVELMORA_SANITIZER_PROBES=ON >/dev/null
if ! cmake --build "$dir" >"$dir/build.log" 2>&1; then
  tail -60 "$dir/build.log" >&2
  echo "sanitizer stage '$stage': the build failed, see $dir/build.log" >&2
  exit 1
fi
echo "built in ${SECONDS} s"
cd "$dir"
# Passed tests are not listed one by one; failures come with their output, the summary at the end.
ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 900 \
      "${tests[@]}" "$@" 2>&1 |
  grep -v -E '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
