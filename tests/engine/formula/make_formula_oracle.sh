#!/usr/bin/env bash
# Writes the reference for the differential test of formula text: every .xls, .xlsb and .ods file of the corpus
# converted to .xlsx by LibreOffice headless (which writes the application's formula syntax there), and the formula
# dump of each converted file read by the .xlsx reader (formula_dump --normalized). The conversion takes minutes, so
# its result is committed: oracle.tsv holds, for each corpus file whose conversion has formulas, the count of its
# formula cells and a digest of those that agree with this reader's; differences.tsv the cells that do not (by file,
# sheet and kind: D another text, M no formula here, E none in the conversion), each of whose files
# known_differences.tsv must list with the reason. The test checks every other cell against the digest.
#
#   make_formula_oracle.sh BUILD_DIR [CORPUS_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
corpus="$(cd "${2:-$here/../../../../shared/corpus}" && pwd)"
dump="$build/tests/engine/formula/formula_dump"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C.UTF-8

# Inputs under numbered names, so that files of one name in different folders do not meet in one output folder.
awk -F'\t' 'NR > 1 && tolower($1) ~ /\.(xls|xlsb|ods)$/ && $9 == "" { print $1 }' "$corpus/MANIFEST.tsv" |
  LC_ALL=C sort > "$work/list"
mkdir -p "$work/in" "$work/out"
n=0
while IFS= read -r path; do
  n=$((n + 1))
  ext="${path##*.}"
  ln -s "$corpus/$path" "$work/in/$n.${ext,,}"
  printf '%s\t%s\n' "$n" "$path" >> "$work/names"
done < "$work/list"

# Four LibreOffice instances, each with a profile of its own, each converting a quarter of the files in one run.
ls "$work/in" | split -n r/4 - "$work/part."
for part in "$work"/part.*; do
  (
    cd "$work/in"
    profile="-env:UserInstallation=file://$part.profile"
    # A file LibreOffice cannot open is left out of the reference, as if it had no formulas.
    xargs -a "$part" -d '\n' timeout 1800 soffice "$profile" --headless --convert-to xlsx --outdir "$work/out" \
      > "$part.log" 2>&1 || true
  ) &
done
wait

: > "$here/oracle.tsv"
: > "$here/differences.tsv"
while IFS=$'\t' read -r n path; do
  out="$work/out/$n.xlsx"
  [ -f "$out" ] || continue
  "$dump" --normalized "$out" > "$work/theirs" 2>/dev/null || continue
  [ -s "$work/theirs" ] || continue
  "$dump" --normalized "$corpus/$path" > "$work/ours" 2>/dev/null || : > "$work/ours"
  # TAVRIN_ORACLE_KEEP=DIR keeps every dump under its corpus path, to look at the differences.
  if [ -n "${TAVRIN_ORACLE_KEEP:-}" ]; then
    mkdir -p "$TAVRIN_ORACLE_KEEP/$(dirname "$path")"
    cp "$work/theirs" "$TAVRIN_ORACLE_KEEP/$path.tsv"
  fi
  # The cells where the two differ (D: another text, M: no formula here, E: no formula in the conversion), and
  # the count and digest of the conversion's other cells, which the test checks this reader's against.
  python3 - "$path" "$work/theirs" "$work/ours" "$here/differences.tsv" "$here/oracle.tsv" <<'PY'
import sys
path, theirs_file, ours_file, differences, oracle = sys.argv[1:]
def cells(name):
    out = {}
    for line in open(name, encoding="utf-8", errors="surrogateescape"):
        sheet, cell, text = line.rstrip("\n").split("\t", 2)
        out[(sheet, cell)] = line.rstrip("\n")
    return out
theirs, ours = cells(theirs_file), cells(ours_file)
kept, rows = [], []
for key in sorted(set(theirs) | set(ours)):
    if key in theirs and key in ours and theirs[key] == ours[key]:
        kept.append(theirs[key])
    else:
        rows.append((key, "D" if key in theirs and key in ours else "M" if key in theirs else "E"))
h = 1469598103934665603
for line in sorted(l.encode("utf-8", "surrogateescape") for l in kept):
    for b in line + b"\n":
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
# One line for each sheet and kind: the cells parted by spaces.
grouped = {}
for (sheet, cell), kind in rows:
    grouped.setdefault((sheet, kind), []).append(cell)
with open(differences, "a", encoding="utf-8", errors="surrogateescape") as d:
    for (sheet, kind), cells_ in grouped.items():
        d.write(f"{path}\t{sheet}\t{kind}\t{' '.join(cells_)}\n")
with open(oracle, "a", encoding="utf-8") as o:
    o.write(f"{path}\t{len(theirs)}\t{h:016x}\n")
PY
done < "$work/names"
echo "oracle: $(wc -l < "$here/oracle.tsv") files with formulas," \
  "$(awk -F'\t' '{ n += split($4, cells, " ") } END { print n + 0 }' "$here/differences.tsv") cells that differ"
