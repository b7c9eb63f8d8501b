#!/usr/bin/env bash
# Takes pictures of the index in the main window on a real X display (Xvfb): the ファイル menu, the update's dialog
# while it runs over FOLDER (default: the window's fixtures) and at its end, and the window after a search through
# the index. OUT_PREFIX-menu.png, -progress.png, -done.png, -search.png; the prefix defaults to /tmp/tavrin-index.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${TAVRIN_BUILD_DIR:-$top/build}"
folder="${1:-$top/tests/ui/fixtures/window}"
prefix="${2:-/tmp/tavrin-index}"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/ui/tavrin_index_screenshot" "$folder" "$prefix"
echo "$prefix-menu.png $prefix-progress.png $prefix-done.png $prefix-search.png"
