#!/usr/bin/env bash
# Renews the pictures in docs/ under a virtual X server: the export dialog (first page and
# after an export), the address search dialog and the host window, each in the size it opens
# with, on the demo company. The pictures show an office user's folders: the tools run in a
# mount namespace of their own whose /home is an empty tmpfs holding the home folder
# /home/buero (demo database, export folder); nothing outside it is touched but docs/.
# Usage: bash docs/make-screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target dialog_screenshots host_window_screenshot
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unshare --map-root-user --mount bash -c '
  set -euo pipefail
  mount -t tmpfs tmpfs /home
  mkdir -p /home/buero
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME VELMORA_LOG_FILE
  export HOME=/home/buero USER=buero LC_ALL=C.UTF-8
  xvfb-run -a -s "-screen 0 1280x900x24" "$1/tests/dialogs/qt/dialog_screenshots" "$2" -platform xcb
  xvfb-run -a -s "-screen 0 1280x900x24" "$1/tests/host/qt/host_window_screenshot" "$2/host-window.png" -platform xcb
' screenshots "$(realpath "$build")" "$out"
cp "$out/export-dialog.png" "$out/export-progress.png" "$out/address-dialog.png" "$out/host-window.png" docs/
echo "docs/: export-dialog.png export-progress.png address-dialog.png host-window.png"
