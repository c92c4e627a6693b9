#!/usr/bin/env bash
# Fails when a C++ file of the repository is not formatted as .clang-format says, and shows the
# first places clang-format would change. Fix with:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "format-check: clang-format is missing (scripts/setup.sh installs it)." >&2
  exit 1
fi
if ! out=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>&1); then
  printf '%s\n' "$out" | grep -E ': (warning|error): ' | sed -E 's/:[0-9]+:[0-9]+: (warning|error): .*//' | sort -u |
    sed 's/^/format-check: not formatted: /' >&2
  printf '%s\n' "$out" | head -n 12 >&2
  echo "format-check: run: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
  exit 1
fi
echo "format-check: every C++ file is formatted as .clang-format says."
