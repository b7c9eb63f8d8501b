#!/usr/bin/env bash
# Shows one workbook window on a virtual X display and saves a screenshot of it, to look at the real window with
# the real fonts: scripts/screenshot-viewer.sh OUT.png PATH [SHEET ROW COLUMN]
# Needs a build (build/) and the packages of scripts/setup-deps.sh --screenshot (Xvfb and ImageMagick).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
shift
tool="$here/build/tests/viewer/tavrin_show_workbook"
[ -x "$tool" ] || { echo "build first: $tool is missing" >&2; exit 2; }
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$tool_pid" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$tool" "$@" &
tool_pid=$!
sleep 2
DISPLAY="$display" import -window root "$out"
echo "$out"
