#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each, a few at a time, and says which found anything.
#
# Usage: bench/fuzz.sh SECONDS [TARGET...]     targets: zip rels xlsx sheet xlsb ole2 biff ods xmlss html numfmt
# Environment: TAVRIN_FUZZ_BUILD (build folder, default build-fuzz in the repository), TAVRIN_FUZZ_JOBS (targets
# run at once, default 4), TAVRIN_CORPUS (the real-world corpus, default ../shared/corpus beside the repository).
#
# Builds with Debian's clang under AddressSanitizer and UndefinedBehaviorSanitizer (-DTAVRIN_FUZZ=ON), writes the
# seeds from the corpus and the fixtures once, and keeps what each target learns in its own folder, so that a second
# run goes on from the first. Inputs that crash, leak, time out or run out of memory land in
# BUILD/artifacts/TARGET/; each one found is fixed and kept in tests/fuzz/regressions/TARGET/, which the ordinary
# tests read. The logs are in BUILD/logs/.
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
seconds=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${TAVRIN_FUZZ_BUILD:-$repo/build-fuzz}
jobs=${TAVRIN_FUZZ_JOBS:-4}
corpus=${TAVRIN_CORPUS:-$repo/../shared/corpus}
all=(zip rels xlsx sheet xlsb ole2 biff ods xmlss html numfmt)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

bash "$repo/scripts/setup-deps.sh" --fuzz
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIN_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

if [ ! -d "$build/seeds" ]; then
  mkdir -p "$build/seeds"
  if [ -d "$corpus" ]; then
    python3 "$repo/fuzz/make_seeds.py" "$corpus" "$repo" "$build/seeds" "$build/fuzz/fuzz_extract_stream"
  else
    python3 "$repo/fuzz/make_seeds.py" /nonexistent "$repo" "$build/seeds" "$build/fuzz/fuzz_extract_stream"
  fi
fi

run_one() {
  local t=$1
  mkdir -p "$build/work/$t" "$build/artifacts/$t" "$build/logs" "$build/seeds/$t"
  local inputs=("$build/work/$t" "$build/seeds/$t")
  [ -d "$repo/tests/fuzz/regressions/$t" ] && inputs+=("$repo/tests/fuzz/regressions/$t")
  [ -d "$repo/fuzz/seeds/$t" ] && inputs+=("$repo/fuzz/seeds/$t")
  # The first folder is where new inputs go; the others only seed. A slow input is one the user would see hang.
  # Fork mode with the ignore flags keeps a target running after a find, so one run shows all it can find.
  local before after
  before=$(ls "$build/artifacts/$t" | wc -l)
  "$build/fuzz/fuzz_$t" "${inputs[@]}" -dict="$repo/fuzz/dict/$t.dict" -max_total_time="$seconds" \
    -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -timeout=10 -rss_limit_mb=2048 -max_len=131072 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" >"$build/logs/$t.log" 2>&1 || true
  after=$(ls "$build/artifacts/$t" | wc -l)
  if [ "$after" -eq "$before" ]; then
    echo "$t: ${seconds}s, nothing new found"
  else
    echo "$t: ${seconds}s, FOUND $((after - before)) new input(s) in $build/artifacts/$t (log: $build/logs/$t.log)"
  fi
}
export -f run_one
export build repo seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
