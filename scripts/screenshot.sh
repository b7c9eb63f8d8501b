#!/usr/bin/env bash
# Takes the README's picture of the main window after a search of the Japanese fixtures, on a real X display
# (Xvfb): docs/window.png, or the path given.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${TAVRIN_BUILD_DIR:-$top/build}"
out="${1:-$top/docs/window.png}"
bash "$top/scripts/setup-deps.sh" --screenshot
bash "$top/scripts/build.sh"
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/ui/tavrin_window_screenshot" "$top/tests/ui/fixtures/window" "$out"
echo "$out"
