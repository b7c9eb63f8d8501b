#!/usr/bin/env bash
# From a fresh Debian 12 machine to the running program: installs what is needed, builds, starts the window.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup-deps.sh"
bash "$top/scripts/build.sh"
exec "${TAVRIN_BUILD_DIR:-$top/build}/app/tavrin" "$@"
