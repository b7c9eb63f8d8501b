#!/usr/bin/env bash
# Peer: Debian's xlsx2csv over every sheet, piped to grep, as a user would
# search a folder from the shell. xlsx2csv reads only .xlsx, so .xls files are
# skipped and their hits are missing from the count.
# Usage: xlsx2csv_grep.sh KEYWORD PATH...   Prints the number of hits.
set -euo pipefail
. "$(dirname "$0")/workbooks.sh"
keyword=$1; shift
command -v xlsx2csv >/dev/null || { echo "xlsx2csv is not installed" >&2; exit 3; }
list_workbooks "$@" | grep -i '\.xlsx$' | while IFS= read -r f; do
  xlsx2csv --all "$f"
done | { grep -o -F -- "$keyword" || true; } | wc -l
