#!/usr/bin/env bash
# From a fresh Debian 12 machine to a passed test run: installs what is needed, builds, runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup-deps.sh"
bash "$top/scripts/build.sh"
# The team index's tests need a PostgreSQL server: unless the caller gives one (TAVRIN_TEST_PG, as .ci/run does),
# a cluster of this run's own is started and stopped again at the end; without one those tests skip, saying so.
if [ -z "${TAVRIN_TEST_PG:-}" ] && [ -x /usr/lib/postgresql/15/bin/initdb ]; then
  if pg_env="$(bash "$top/scripts/pg-test-cluster.sh" start)"; then
    eval "$pg_env"
    trap 'bash "$top/scripts/pg-test-cluster.sh" stop "$TAVRIN_TEST_PG_DIR"' EXIT
  else
    echo "test.sh: no PostgreSQL test cluster could be started; the team index's tests will skip" >&2
  fi
fi
cd "${TAVRIN_BUILD_DIR:-$top/build}"
# Window tests run on Qt's offscreen platform, so no display is needed.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" --timeout 600
