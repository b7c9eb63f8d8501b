#!/usr/bin/env bash
# Formats the C and C++ sources that git tracks with clang-format and the tree's .clang-format, in place.
#   --check  changes nothing: names every file that clang-format would change and exits 1 if there is one
# Needs clang-format (scripts/setup-deps.sh --ci). Debian 12's is version 14; another version may format a few
# constructs differently, so the check is meant to be run with that one.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  *) sed -n '2,3p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
command -v clang-format >/dev/null || { echo "format.sh: clang-format is missing (scripts/setup-deps.sh --ci)" >&2; exit 2; }

mapfile -d '' files < <(git ls-files -z '*.cpp' '*.h' '*.c')
[ ${#files[@]} -gt 0 ] || exit 0
if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc 2>/dev/null || echo 2)" clang-format -i --style=file
  exit 0
fi

# One clang-format per file, a few at a time: each prints the file's name when its formatted text differs.
changed=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc 2>/dev/null || echo 2)" sh -c \
  'clang-format --style=file "$1" | cmp -s - "$1" || printf "%s\n" "$1"' sh | sort)
if [ -n "$changed" ]; then
  printf '%s\n' "$changed" | sed 's/^/would reformat: /' >&2
  echo "format.sh: $(printf '%s\n' "$changed" | wc -l) file(s) differ from .clang-format; run bash scripts/format.sh" >&2
  exit 1
fi
echo "format.sh: ${#files[@]} files, all formatted"
