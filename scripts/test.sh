#!/usr/bin/env bash
# From a fresh Debian 12 machine to a passed test run: installs what is needed, builds, runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup-deps.sh"
bash "$top/scripts/build.sh"
cd "${TAVRIN_BUILD_DIR:-$top/build}"
# Window tests run on Qt's offscreen platform, so no display is needed.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" --timeout 600
