#!/usr/bin/env bash
# Takes pictures of the main window's menus beyond the design on a real X display (Xvfb): the ファイル menu open and
# the result list's context menu, after a subfolder search of the Japanese fixtures. OUT_PREFIX-file-menu.png and
# OUT_PREFIX-context-menu.png; the prefix defaults to /tmp/tavrin-menus.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${TAVRIN_BUILD_DIR:-$top/build}"
prefix="${1:-/tmp/tavrin-menus}"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/ui/tavrin_menus_screenshot" "$top/tests/ui/fixtures/window" "$prefix"
echo "$prefix-file-menu.png $prefix-context-menu.png"
