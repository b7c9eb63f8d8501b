#!/usr/bin/env bash
# The index against a scan: build time, size, and query time with and without it, on a folder of N medium
# workbooks (corpus D's shape: bench/make_corpus.py; copies of its 1,000 books in subfolders of 1,000) with ten
# copies of a real workbook of the corpus among them, which alone hold the selective keyword.
#
#   bench/index_bench.sh BUILD CORPUS_D REAL_WORKBOOK N [REPEATS]
#
# Prints one TSV line per measurement: what, keyword, seconds (best of REPEATS), and sizes. The folder and the index
# are written under $TMPDIR (or /tmp) and deleted at the end.
set -euo pipefail
build=$1 corpus_d=$2 real=$3 n=$4 repeats=${5:-3}
find=$build/app/tavrin-find
index=$build/app/tavrin-index
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-index-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder=$work/books
for ((part = 0; part < n / 1000; part++)); do
  mkdir -p "$folder/part$part"
  cp "$corpus_d"/* "$folder/part$part/"
done
for ((i = 0; i < 10; i++)); do
  cp "$real" "$folder/part$((i % (n / 1000)))/real_$i.xlsx"
done
# A folder's files are older than a few seconds when it is indexed, as they are in use (an entry stored within
# seconds of its file's change is checked by its fingerprint at each search until a later one finds it settled).
sleep 4
db=$work/index.sqlite
bytes=$(du -sb "$folder" | cut -f1)

# The best wall time of REPEATS runs of a command, in seconds.
best() {
  local best= start end t
  for ((r = 0; r < repeats; r++)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# Warm the page cache, so that scan and index read the same way.
cat "$folder"/*/* >/dev/null
repeats_was=$repeats
repeats=1
build_time=$(best "$index" update -q --db "$db" -r "$folder")
repeats=$repeats_was
db_bytes=$(du -cb "$db"* | tail -1 | cut -f1)
printf '# load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'build\t-\t%s\tworkbooks=%s\tbytes=%s\tindex_bytes=%s\n' "$build_time" "$n" "$bytes" "$db_bytes"
printf 'refresh\t-\t%s\n' "$(best "$index" update -q --db "$db" -r "$folder")"
for keyword in 人口 東 株式会社; do
  scan=$(best "$find" -q -r "$keyword" "$folder")
  indexed=$(best "$find" -q -r --index="$db" "$keyword" "$folder")
  hits=$("$find" -q -r --index="$db" "$keyword" "$folder" | wc -l)
  cmp <("$find" -q -r "$keyword" "$folder") <("$find" -q -r --index="$db" "$keyword" "$folder") >/dev/null ||
    { echo "the index gave other hits for $keyword" >&2; exit 1; }
  printf 'scan\t%s\t%s\thits=%s\n' "$keyword" "$scan" "$hits"
  printf 'index\t%s\t%s\n' "$keyword" "$indexed"
done
# Building again from nothing, for a second figure of the build time.
rm -f "$db"*
printf 'build-again\t-\t%s\n' "$(repeats=1 best "$index" update -q --db "$db" -r "$folder")"
