#!/usr/bin/env bash
# Installs Tavrin's Debian package on this machine, tries what a user would, and removes it again:
#   bash scripts/test-package.sh [build-package/tavrin_VERSION_ARCH.deb]
# apt-get installs it with what it depends on and recommends; then the installed tavrin-find runs from the PATH, in
# English and, under a Japanese locale, in Japanese, its man pages and bash completion are found, and the window
# starts on a virtual X display and closes through its menu. apt-get purge then removes it, and the check is that
# every file it installed is gone and that the machine has the packages and files of before. Needs root (or sudo).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
deb="${1:-$(ls "$top"/build-package/tavrin_*.deb 2>/dev/null | head -n 1)}"
[ -f "$deb" ] || { echo "test-package.sh: no package: run scripts/package.sh first" >&2; exit 1; }
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_get=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o Dpkg::Use-Pty=0)

work="$(mktemp -d)"
failed=0
fail() {
  echo "test-package.sh: $*" >&2
  failed=1
}
installed_packages() { dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' | sort; }
# The names of the files where a package or the program could leave one (man-db's cache apart, which its trigger
# rebuilds).
system_files() { find /usr /etc /opt /var/lib /var/cache -xdev -path /var/cache/man -prune -o -print 2>/dev/null | LC_ALL=C sort; }

# A run that was stopped half-way may have left the package behind: it goes first, so that "before" is without it.
if dpkg-query -W -f='${db:Status-Abbrev}' tavrin 2>/dev/null | grep -q '[^n ]'; then
  echo "test-package.sh: purging the tavrin package left installed before this run" >&2
  "${apt_get[@]}" purge tavrin >/dev/null
fi
installed_packages >"$work/before"
system_files >"$work/files-before"

# From here on the package is removed again, whatever fails.
purge() {
  "${apt_get[@]}" purge tavrin >/dev/null 2>&1 || true
}
trap 'purge; rm -rf "$work"' EXIT

"${apt_get[@]}" install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
dpkg-query -L tavrin | sort >"$work/files"

# The binaries, from the PATH.
hash -r
[ "$(command -v tavrin-find)" = /usr/bin/tavrin-find ] || fail "tavrin-find is not /usr/bin/tavrin-find on the PATH"
[ "$(command -v tavrin)" = /usr/bin/tavrin ] || fail "tavrin is not /usr/bin/tavrin on the PATH"
version="$(tavrin-find --version)" || fail "tavrin-find --version failed"
[[ "$version" == "tavrin-find Version "* ]] || fail "tavrin-find --version printed '$version'"
echo "installed: $version"

# A search of a fixture; then the same under a Japanese locale, with a file that is no workbook, whose message must
# come from the installed catalogue. The locale is compiled into a folder of this run (LOCPATH), so that the system's
# locales stay as they were.
fixtures="$top/tests/ui/fixtures/window"
hits="$(LC_ALL=C.UTF-8 tavrin-find 東京 "$fixtures/名簿.xlsx")" || fail "tavrin-find found nothing in 名簿.xlsx"
# PATH, SHEET, COLUMN, ROW, TEXT: every line a hit in the fixture whose text holds the keyword.
awk -F '\t' -v path="$fixtures/名簿.xlsx" 'NF != 5 || $1 != path || $5 !~ /東京/ { bad = 1 } END { exit bad || NR == 0 }' \
  <<<"$hits" || fail "not the hits for 東京: $hits"
mkdir -p "$work/locale"
if localedef -i ja_JP -c -f UTF-8 "$work/locale/ja_JP.UTF-8" 2>"$work/localedef.log"; then
  export_locpath=(env LOCPATH="$work/locale")
else
  cat "$work/localedef.log" >&2
  fail "could not compile the ja_JP.UTF-8 locale (the locales package)"
  export_locpath=(env)
fi
set +e
message="$(cd "$work" && "${export_locpath[@]}" LANG=ja_JP.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= \
  tavrin-find 東京 "$fixtures/メモ.txt" 2>&1 >/dev/null)"
status=$?
english="$(cd "$work" && LANG=C.UTF-8 LC_ALL= tavrin-find 東京 "$fixtures/メモ.txt" 2>&1 >/dev/null)"
set -e
[ "$status" -eq 2 ] || fail "a file that is no workbook gave exit status $status, not 2"
grep -q 'ブックではありません' <<<"$message" || fail "no Japanese message under LANG=ja_JP.UTF-8: $message"
grep -q 'not a workbook' <<<"$english" || fail "no English message under LANG=C.UTF-8: $english"
echo "ja_JP.UTF-8: $message"

# The man pages, in English and Japanese, and the completion of --format.
[ "$(man -w tavrin-find)" = /usr/share/man/man1/tavrin-find.1.gz ] || fail "man -w tavrin-find: $(man -w tavrin-find 2>&1)"
[ "$(man -w tavrin)" = /usr/share/man/man1/tavrin.1.gz ] || fail "man -w tavrin: $(man -w tavrin 2>&1)"
[ "$(man -L ja -w tavrin-find)" = /usr/share/man/ja/man1/tavrin-find.1.gz ] || fail "man -L ja -w tavrin-find"
page="$(man -L ja tavrin-find 2>/dev/null)" || fail "man -L ja tavrin-find failed"
grep -q '終了ステータス' <<<"$page" || fail "the Japanese man page does not read in Japanese"
# What bash offers for the last word of a command line, as the completion that bash-completion loads for it.
completions() {
  bash -c 'source /usr/share/bash-completion/bash_completion
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _completion_loader tavrin-find; complete -p tavrin-find >/dev/null || exit 1
    _tavrin_find tavrin-find "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' completions "$@"
}
check_completion() {
  local expected="$1" got
  shift
  got="$(cd "$fixtures" && completions "$@" | tr '\n' ' ')" || got="(no completion)"
  [ "$got" = "$expected " ] || fail "bash completes '$*' to '$got', not '$expected'"
}
check_completion json tavrin-find --format j
check_completion "--format" tavrin-find --for
check_completion "--sheet --shown --sub" tavrin-find --s
check_completion "名簿.xlsx" tavrin-find 東京 名

# The window, on a virtual display: it starts, is still up a second later, and closes through its menu (ファイル,
# 終了) as a user closes it, writing its settings into the user's folder, never beside the installed program.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
cat >"$work/window.sh" <<'WINDOW'
tavrin &
pid=$!
wid="$(timeout 20 xdotool search --sync --class Tavrin | head -n 1)"
sleep 1
kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "the window ended by itself with status $?"; exit 1; }
[ -n "$wid" ] || { kill "$pid"; echo "no window appeared"; exit 1; }
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key e
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then kill "$pid"; echo "the window did not close through its menu"; exit 1; fi
wait "$pid" || { echo "the window closed with status $?"; exit 1; }
WINDOW
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/window.sh" >"$work/window.log" 2>&1 ||
  { cat "$work/window.log" >&2; fail "the installed window failed"; }
[ -f "$work/home/.config/Tavrin/app.ini" ] || fail "the window wrote no settings into ~/.config/Tavrin/"
[ ! -e /usr/bin/app.ini ] || fail "the window wrote its settings beside the installed program"

# Removed again: every file it installed is gone, the package is unknown to dpkg, and the machine has the packages
# and the files it had before.
"${apt_get[@]}" purge tavrin >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get purge failed"; }
trap 'rm -rf "$work"' EXIT
while read -r path; do
  [ "$path" = /. ] && continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder that other packages share (/usr/share/man/man1) stays; one of tavrin's own does not.
    dpkg-query -S "$path" >/dev/null 2>&1 || fail "left behind: the folder $path"
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "left behind: $path"
  fi
done <"$work/files"
if dpkg-query -W -f='${db:Status-Abbrev}' tavrin 2>/dev/null | grep -q '[^n ]'; then
  fail "dpkg still knows tavrin: $(dpkg-query -W -f='${db:Status-Abbrev}' tavrin)"
fi
installed_packages >"$work/after"
diff "$work/before" "$work/after" >&2 || fail "the machine's packages differ from before the install"
system_files >"$work/files-after"
diff "$work/files-before" "$work/files-after" >&2 || fail "files were added or removed outside the package's own"

[ "$failed" -eq 0 ] || exit 1
echo "test-package.sh: installed, tried and purged $(basename "$deb")"
