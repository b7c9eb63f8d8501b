#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tavrin need.
# Safe to run again: apt-get skips what is already there.
#   --bench   also what bench/run.sh needs: the corpus generator's writers, the timer and the peers it compares with
#   --fuzz    also what bench/fuzz.sh needs: Debian's clang and its sanitizer and libFuzzer runtimes
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libzip-dev zlib1g-dev libexpat1-dev libicu-dev nettle-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(python3-openpyxl python3-xlwt python3-xlrd xlsx2csv time)
fi
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev python3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
