#!/bin/bash
# Regenerates the workbooks of the ODS, flat ODS, 2003 XML and HTML reader tests with LibreOffice headless from the
# hand-kept sources in tests/engine/ods/fixtures/*.fods. The expected dumps beside them (*.expected.txt) are kept by hand:
# they say what each source means, not what our readers make of it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
src=$here/ods/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile=-env:UserInstallation=file:///tmp/lo-profile-ods-fixtures
export TZ=UTC LC_ALL=C.UTF-8

# convert FILTER SOURCE TARGET
convert() {
    rm -rf "$work/out"
    soffice "$profile" --headless --convert-to "$1" --outdir "$work/out" "$2" >"$work/log" 2>&1 || true
    local made
    made=$(ls "$work/out"/* 2>/dev/null | head -n1 || true)
    if [ -z "$made" ]; then
        echo "LibreOffice could not convert $2 with $1:" >&2
        cat "$work/log" >&2
        exit 1
    fi
    mv "$made" "$3"
}

for case in cases date1904; do
    convert ods "$src/$case.fods" "$src/$case.ods"
done
# The flat form as LibreOffice itself writes it, and the foreign formats it exports. Its XML 2003 export runs out
# of template depth on a sheet that reaches the last row, so those get the cases without the sheet "末尾".
convert fods "$src/cases.ods" "$here/xmlss/fixtures/cases_libreoffice.fods"
sed '/<table:table table:name="末尾">/,/<\/table:table>/d' "$src/cases.fods" >"$work/grid.fods"
convert ods "$work/grid.fods" "$work/grid.ods"
convert 'xml:MS Excel 2003 XML' "$work/grid.ods" "$here/xmlss/fixtures/cases_libreoffice.xml"
convert 'html:HTML (StarCalc)' "$work/grid.ods" "$here/html/fixtures/cases_libreoffice.html"
