#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 15 s, all five
# side by side). A finding fails the script and prints the end of the fuzzer's log.
# Usage: bash scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build build-fuzz >/dev/null
targets=(fuzz_dialect fuzz_find_criterion fuzz_settings_store fuzz_xls_writer fuzz_grouped_sort)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus-$t"
  LSAN_OPTIONS=suppressions=$PWD/sanitizers/lsan.supp "build-fuzz/$t" -max_total_time="$seconds" \
    -artifact_prefix="build-fuzz/$t-" "build-fuzz/corpus-$t" "fuzz/corpus/$t" >"build-fuzz/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz ${targets[$i]}: finding, see build-fuzz/${targets[$i]}.log" >&2
    tail -40 "build-fuzz/${targets[$i]}.log" >&2
    failed=1
  else
    echo "fuzz ${targets[$i]}: ${seconds} s without findings ($(ls "build-fuzz/corpus-${targets[$i]}" | wc -l) new inputs kept)"
  fi
done
exit $failed
