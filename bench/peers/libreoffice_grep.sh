#!/usr/bin/env bash
# Peer: LibreOffice headless converts each workbook to CSV, one file per
# sheet, then grep counts the keyword. One soffice process converts all files,
# which is how a user would batch it; a private profile keeps it from touching
# (or waiting on) the user's own LibreOffice.
# Usage: libreoffice_grep.sh KEYWORD PATH...   Prints the number of hits.
set -euo pipefail
. "$(dirname "$0")/workbooks.sh"
keyword=$1; shift
command -v soffice >/dev/null || { echo "soffice is not installed" >&2; exit 3; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(list_workbooks "$@")
# CSV filter options: comma, double quote, UTF-8, from line 1, ..., and the
# twelfth token -1: every sheet to its own file.
soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1' \
  --outdir "$work/csv" "${files[@]}" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 2; }
find "$work/csv" -name '*.csv' -exec cat {} + | { grep -o -F -- "$keyword" || true; } | wc -l
