#!/usr/bin/env bash
# Peer: Gnumeric's ssconvert writes every sheet of each workbook to CSV, then
# grep counts the keyword. ssconvert takes one workbook per run.
# Usage: ssconvert_grep.sh KEYWORD PATH...   Prints the number of hits.
set -euo pipefail
. "$(dirname "$0")/workbooks.sh"
keyword=$1; shift
command -v ssconvert >/dev/null || { echo "ssconvert is not installed" >&2; exit 3; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=0
list_workbooks "$@" | while IFS= read -r f; do
  n=$((n + 1))
  # %n numbers the sheets, so each sheet lands in its own file.
  ssconvert --export-file-per-sheet "$f" "$work/$n.%n.csv" >/dev/null 2>>"$work/log" ||
    { cat "$work/log" >&2; exit 2; }
done
find "$work" -name '*.csv' -exec cat {} + | { grep -o -F -- "$keyword" || true; } | wc -l
