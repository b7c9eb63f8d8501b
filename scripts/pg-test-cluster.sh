#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests of the team index, in a folder of its own, reached only through a
# Unix socket in that folder (no TCP port, so two runs on one machine never meet).
#   start   initdb's it into a new temporary folder, starts it and prints the environment the tests read, as
#           `export NAME=value` lines for eval: TAVRIN_TEST_PG (the URI of the tests' database, as a role that may
#           create databases, trusted), TAVRIN_TEST_PG_HOST (the socket's folder), TAVRIN_TEST_PG_PASSWORD_ROLE
#           and TAVRIN_TEST_PG_PASSWORD (a role that must give its password, scram-sha-256), TAVRIN_TEST_PG_OS_USER (an unprivileged system user that the
#           tests may run a search as) and TAVRIN_TEST_PG_DIR (the folder, to stop it)
#   stop DIR  stops the cluster in DIR and removes the folder
# The server refuses to run as root, so as root the cluster belongs to the system user tavrin-test (made here if
# missing); anyone else runs it as themselves.
set -euo pipefail

bin="${TAVRIN_PG_BIN:-/usr/lib/postgresql/15/bin}"
os_user="tavrin-test"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$os_user" -- "$@"; else "$@"; fi
}

start() {
  [ -x "$bin/initdb" ] || { echo "pg-test-cluster: no PostgreSQL 15 in $bin (apt install postgresql-15)" >&2; exit 1; }
  if [ "$(id -u)" -eq 0 ]; then
    getent passwd "$os_user" >/dev/null || useradd --system --no-create-home --shell /usr/sbin/nologin "$os_user"
  else
    os_user="$(id -un)"
  fi
  local dir
  dir="$(mktemp -d "${TMPDIR:-/tmp}/tavrin-pg.XXXXXX")"
  chmod 755 "$dir"
  mkdir "$dir/data" "$dir/socket"
  [ "$(id -u)" -ne 0 ] || chown "$os_user:" "$dir" "$dir/data" "$dir/socket"
  chmod 700 "$dir/data"
  # A password known only to this run, for the role that has to give one.
  local password
  password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
  as_owner "$bin/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 --auth=trust >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    exit 1
  }
  cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir/socket'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 60
password_encryption = 'scram-sha-256'
EOF
  # The password role first: pg_hba takes the first line that matches.
  cat >"$dir/data/pg_hba.conf" <<EOF
local all tavrin_pw scram-sha-256
local all all trust
EOF
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null || {
    cat "$dir/server.log" >&2
    exit 1
  }
  as_owner "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -U postgres -d postgres >/dev/null <<EOF
CREATE ROLE tavrin LOGIN CREATEDB;
CREATE ROLE tavrin_pw LOGIN PASSWORD '$password';
CREATE DATABASE tavrin_test OWNER tavrin;
GRANT ALL ON DATABASE tavrin_test TO tavrin_pw;
EOF
  echo "export TAVRIN_TEST_PG_DIR='$dir'"
  echo "export TAVRIN_TEST_PG='postgresql:///tavrin_test?host=$dir/socket&user=tavrin'"
  echo "export TAVRIN_TEST_PG_HOST='$dir/socket'"
  echo "export TAVRIN_TEST_PG_PASSWORD_ROLE='tavrin_pw'"
  echo "export TAVRIN_TEST_PG_PASSWORD='$password'"
  echo "export TAVRIN_TEST_PG_OS_USER='$os_user'"
}

stop() {
  local dir="${1:?usage: pg-test-cluster.sh stop DIR}"
  [ -f "$dir/data/PG_VERSION" ] || { echo "pg-test-cluster: $dir is no test cluster" >&2; exit 1; }
  if [ "$(id -u)" -eq 0 ]; then os_user="$(stat -c %U "$dir/data")"; fi
  as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  *)
    echo "usage: pg-test-cluster.sh start | stop DIR" >&2
    exit 2
    ;;
esac
