#!/usr/bin/env bash
# The one benchmark command: builds tavrin-find (Release) and the lower bound,
# writes the corpus when it is missing or was made by another generator, then
# times every tool and prints the Markdown table (also kept in bench/out/).
#
# Usage: bench/run.sh [driver options, e.g. --runs 5 --only a]
# Environment: TAVRIN_BENCH_BUILD (build folder, default build-bench in the
# repository), TAVRIN_BENCH_CORPUS (default bench/corpus), TAVRIN_FIND (use
# this tavrin-find instead of building one).
#
# A tool that is missing or fails to build shows as n/a; the run goes on.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${TAVRIN_BENCH_BUILD:-$repo/build-bench}
corpus=${TAVRIN_BENCH_CORPUS:-$here/corpus}
python=/usr/bin/python3
log=$here/out/build.log
mkdir -p "$here/out"
: >"$log"

bash "$repo/scripts/setup-deps.sh" --bench || echo "run.sh: could not install the benchmark's packages" >&2

for need in /usr/bin/time "$python"; do
  [ -x "$need" ] || { echo "run.sh: $need is missing (Debian packages time, python3)" >&2; exit 2; }
done

# --- build -------------------------------------------------------------------
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
echo "building tavrin-find and the lower bound in $build (log: $log)" >&2
if cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
     -DTAVRIN_BUILD_TESTS=OFF >>"$log" 2>&1; then
  cmake --build "$build" --target tavrin-find >>"$log" 2>&1 || echo "run.sh: tavrin-find did not build" >&2
  cmake --build "$build" --target bench_lowerbound >>"$log" 2>&1 || true
else
  echo "run.sh: the project does not configure; see $log" >&2
fi

tavrin=${TAVRIN_FIND:-$build/app/tavrin-find}
[ -x "$tavrin" ] || tavrin=""

lowerbound=$build/bench/lowerbound
if [ ! -x "$lowerbound" ]; then
  # The bench folder is only configured when Google Benchmark is found; the
  # lower bound needs nothing but libzip, so build it by hand then.
  mkdir -p "$build/bench"
  cc -O2 -pthread -o "$lowerbound" "$here/lowerbound.c" $(pkg-config --cflags --libs libzip libdeflate zlib) >>"$log" 2>&1 ||
    { echo "run.sh: the lower bound did not build" >&2; lowerbound=""; }
fi

# --- corpus ------------------------------------------------------------------
stamp=$(sha256sum "$here/make_corpus.py" | cut -d' ' -f1)
if [ ! -f "$corpus/expected_hits.tsv" ] || [ "$(cat "$corpus/.generator" 2>/dev/null)" != "$stamp" ]; then
  echo "writing the corpus into $corpus (a few minutes)" >&2
  rm -rf "$corpus/a" "$corpus/b" "$corpus/b4" "$corpus/c" "$corpus/d" "$corpus/h" "$corpus/s" "$corpus/expected_hits.tsv"
  "$python" "$here/make_corpus.py" "$corpus" || { echo "run.sh: the corpus could not be written" >&2; exit 2; }
  echo "$stamp" >"$corpus/.generator"
fi

# --- measure -------------------------------------------------------------------
exec "$python" "$here/driver.py" --corpus "$corpus" --tavrin-find "$tavrin" --lowerbound "$lowerbound" \
  --out "$here/out/results.md" "$@"
