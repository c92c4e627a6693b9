#!/usr/bin/env bash
# Renews the pictures in docs/ under a virtual X server: the export dialog (first page and
# after an export), the address search dialog and the host window, each on a demo company of
# its own. Usage: bash docs/make-screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target dialog_screenshots host_window_screenshot
out=$(mktemp -d)
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/ui/qt/dialog_screenshots" "$out" -platform xcb
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/host/qt/host_window_screenshot" docs/host-window.png -platform xcb
cp "$out/export-dialog.png" "$out/export-progress.png" "$out/address-dialog.png" docs/
rm -rf "$out"
echo "docs/: export-dialog.png export-progress.png address-dialog.png host-window.png"
