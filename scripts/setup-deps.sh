#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tavrin need (openssl: the test cluster's
# throw-away certificates, scripts/pg-test-cluster.sh).
# Safe to run again: apt-get skips what is already there.
#   --bench       also what bench/run.sh needs: the corpus generator's writers, the timer and the peers it compares with,
#                 and what bench/share.sh needs: an SSH server and sshfs for a file share on loopback
#   --screenshot  also what scripts/screenshot.sh and scripts/screenshot-viewer.sh need: a virtual X display and ImageMagick;
#                 and what scripts/atspi-check.sh needs: the AT-SPI bus and its python client, a session bus, xdotool
#   --fixtures    also what tests/fixtures/make_shown_fixtures.sh needs: openpyxl and LibreOffice headless, the oracle
#                 of what a cell shows (the tests read the committed dumps and need neither)
#   --fuzz        also what bench/fuzz.sh needs: Debian's clang and its sanitizer and libFuzzer runtimes
#   --package     also what scripts/package.sh and scripts/test-package.sh need: pandoc (the man pages), rsvg-convert
#                 (the icons), CPack's helpers (dpkg-shlibdeps, file), the validators (desktop-file-validate,
#                 appstreamcli, lintian), man, bash-completion, the locale sources, a virtual X display and xdotool
#                 to try the installed package, and xdg-utils, which the package recommends (so that installing it
#                 brings in nothing else)
#   --ci          also what .ci/run's checks need: python3 for scripts/check-layers.py, clang-format for
#                 scripts/format.sh (the asan preset's runtimes come with GCC itself)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libzip-dev libdeflate-dev zlib1g-dev libexpat1-dev libicu-dev nettle-dev
  nlohmann-json3-dev gettext locales
  libsqlite3-dev libzstd-dev libpq-dev postgresql-15
  openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  libfuse3-dev fuse3
  fonts-noto-cjk fonts-ipafont-gothic
)
for option in "$@"; do
  case "$option" in
    --bench) packages+=(python3-openpyxl python3-xlwt python3-xlrd xlsx2csv time libreoffice-calc-nogui gnumeric
                        openssh-server openssh-client sshfs) ;;
    --screenshot) packages+=(xvfb xauth imagemagick at-spi2-core python3-pyatspi dbus xdotool) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev python3) ;;
    --package) packages+=(pandoc librsvg2-bin dpkg-dev file desktop-file-utils appstream lintian man-db bash-completion
                          locales xvfb xauth xdotool xdg-utils) ;;
    --ci) packages+=(python3 clang-format) ;;
    --fixtures) packages+=(python3-openpyxl libreoffice-calc-nogui) ;;
  esac
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests of tavrin-find's messages under a Japanese locale need one (they skip, saying so, without it).
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(ja_JP\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP\.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
