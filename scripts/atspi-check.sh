#!/usr/bin/env bash
# Runs the real window on a virtual display with the accessibility bus and checks it with an AT-SPI client
# (tests/ui/atspi/atspi_check.py): every input control and list named, a search of many hits and the closing of a
# workbook window answered without delay while the client is connected. A check to run by hand, not a CI test:
#   scripts/atspi-check.sh [FOLDER]   (FOLDER: where the search runs, by default corpus H of bench/make_corpus.py
#                                      in $TAVRIN_BENCH_CORPUS/h when there is one, else the window fixtures)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${TAVRIN_BUILD_DIR:-$top/build}"
folder="${1:-}"
if [ -z "$folder" ]; then
  folder="$top/tests/ui/fixtures/window"
  if [ -n "${TAVRIN_BENCH_CORPUS:-}" ] && [ -d "$TAVRIN_BENCH_CORPUS/h" ]; then folder="$TAVRIN_BENCH_CORPUS/h"; fi
fi
bash "$top/scripts/setup-deps.sh" --screenshot
[ -x "$build/app/tavrin" ] || bash "$top/scripts/build.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The program from a folder of its own, so that its settings are written there and nowhere else.
cp "$build/app/tavrin" "$work/tavrin"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$work/session.sh" <<SESSION
#!/usr/bin/env bash
set -euo pipefail
/usr/libexec/at-spi-bus-launcher --launch-immediately &
sleep 1
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
cd "$folder"
${TAVRIN_ATSPI_WRAP:-} "$work/tavrin" &
app=\$!
status=0
/usr/bin/python3 "$top/tests/ui/atspi/atspi_check.py" || status=\$?
kill \$app 2>/dev/null || true
wait \$app 2>/dev/null || true
exit \$status
SESSION
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$work/session.sh"
