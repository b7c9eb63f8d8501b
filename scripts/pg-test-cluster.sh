#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests of the team index, in a folder of its own, reached through a Unix
# socket in that folder and over TLS on loopback TCP, at a port chosen free at start (never a fixed one, so two
# runs on one machine never meet).
#   start   initdb's it into a new temporary folder, starts it and prints the environment the tests read, as
#           `export NAME=value` lines for eval: TAVRIN_TEST_PG (the URI of the tests' database, as a role that may
#           create databases, trusted), TAVRIN_TEST_PG_HOST (the socket's folder), TAVRIN_TEST_PG_PASSWORD_ROLE
#           and TAVRIN_TEST_PG_PASSWORD (a role that must give its password, scram-sha-256), TAVRIN_TEST_PG_OS_USER
#           (an unprivileged system user that the tests may run a search as), TAVRIN_TEST_PG_DIR (the folder, to
#           stop it), and for TLS: TAVRIN_TEST_PG_TLS_PORT (the TCP port on 127.0.0.1), TAVRIN_TEST_PG_CA (the
#           certificate of the throw-away CA that signed the server's, for 127.0.0.1 and localhost),
#           TAVRIN_TEST_PG_OTHER_CA (another CA's, which signed nothing of this server) and TAVRIN_TEST_PG_TLS_URI
#           (the tests' database over TLS as the password role, sslmode=verify-full, without the password)
#   stop DIR  stops the cluster in DIR and removes the folder
# Over TCP the server takes TLS only (hostssl; a connection without it is rejected) and only the password role, as a
# team's server should; the socket takes every role.
# The server refuses to run as root, so as root the cluster belongs to the system user tavrin-test (made here if
# missing); anyone else runs it as themselves.
set -euo pipefail

bin="${TAVRIN_PG_BIN:-/usr/lib/postgresql/15/bin}"
os_user="tavrin-test"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$os_user" -- "$@"; else "$@"; fi
}

# A CA of this run's own and the server's certificate signed by it, for the names a test connects by; and a second CA
# that signed nothing here, for the test of a client that trusts the wrong one. The CAs' keys are dropped once used:
# nothing is signed again. Short-lived, since they serve one run.
make_certificates() {
  local tls="$1" ca
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  ssl() { as_owner openssl "$@" 2>>"$tls/openssl.log" || { cat "$tls/openssl.log" >&2; exit 1; }; }
  for ca in ca other-ca; do
    ssl req -x509 "${ec[@]}" -days 7 -subj "/CN=Tavrin test $ca" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout "$tls/$ca.key" -out "$tls/$ca.crt"
  done
  ssl req "${ec[@]}" -subj "/CN=127.0.0.1" -keyout "$tls/server.key" -out "$tls/server.csr"
  printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$tls/server.ext"
  ssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -days 7 -extfile "$tls/server.ext" \
    -set_serial "0x$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')" -out "$tls/server.crt"
  rm -f "$tls/ca.key" "$tls/other-ca.key" "$tls/server.csr" "$tls/server.ext" "$tls/openssl.log"
  # The server refuses a key that others may read; the certificates are public.
  chmod 600 "$tls/server.key"
  chmod 644 "$tls/ca.crt" "$tls/other-ca.crt" "$tls/server.crt"
}

# Starts the server at a port picked at random from the unprivileged range, and again at another while the one
# picked is taken: asking the system for a free port and binding it later would race all the same. Sets `port`.
start_at_free_port() {
  local dir="$1" tries=0
  while :; do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    # Each attempt's log alone, so that only this attempt's failure decides whether to try again.
    rm -f "$dir/server.log"
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -o "-p $port" -w -t 60 start >/dev/null \
      2>"$dir/pg_ctl.err"; then
      rm -f "$dir/pg_ctl.err"
      return 0
    fi
    tries=$((tries + 1))
    if ! grep -q "could not bind\|could not create any TCP/IP sockets" "$dir/server.log" || [ "$tries" -ge 20 ]; then
      cat "$dir/pg_ctl.err" "$dir/server.log" >&2
      exit 1
    fi
  done
}

start() {
  [ -x "$bin/initdb" ] || { echo "pg-test-cluster: no PostgreSQL 15 in $bin (apt install postgresql-15)" >&2; exit 1; }
  command -v openssl >/dev/null || { echo "pg-test-cluster: no openssl (apt install openssl)" >&2; exit 1; }
  if [ "$(id -u)" -eq 0 ]; then
    getent passwd "$os_user" >/dev/null || useradd --system --no-create-home --shell /usr/sbin/nologin "$os_user"
  else
    os_user="$(id -un)"
  fi
  local dir
  dir="$(mktemp -d "${TMPDIR:-/tmp}/tavrin-pg.XXXXXX")"
  chmod 755 "$dir"
  mkdir "$dir/data" "$dir/socket" "$dir/tls"
  [ "$(id -u)" -ne 0 ] || chown "$os_user:" "$dir" "$dir/data" "$dir/socket" "$dir/tls"
  chmod 700 "$dir/data"
  # A password known only to this run, for the role that has to give one.
  local password
  password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
  as_owner "$bin/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 --auth=trust >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    exit 1
  }
  make_certificates "$dir/tls"
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir/socket'
ssl = on
ssl_cert_file = '$dir/tls/server.crt'
ssl_key_file = '$dir/tls/server.key'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 60
password_encryption = 'scram-sha-256'
CONF
  # The password role first: pg_hba takes the first line that matches. Over TCP only the password role, and only
  # with TLS: a connection without it is told so by the server rather than finding no line.
  cat >"$dir/data/pg_hba.conf" <<HBA
local all tavrin_pw scram-sha-256
local all all trust
hostnossl all all 127.0.0.1/32 reject
hostssl all tavrin_pw 127.0.0.1/32 scram-sha-256
HBA
  local port
  start_at_free_port "$dir"
  # The socket's name carries the port; a link under the default port's name lets a URI that names only the
  # socket's folder (host=DIR, no port) find it, as it did before the server had a TCP port.
  ln -s ".s.PGSQL.$port" "$dir/socket/.s.PGSQL.5432"
  as_owner "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -U postgres -d postgres >/dev/null <<SQL
CREATE ROLE tavrin LOGIN CREATEDB;
CREATE ROLE tavrin_pw LOGIN PASSWORD '$password';
CREATE DATABASE tavrin_test OWNER tavrin;
GRANT ALL ON DATABASE tavrin_test TO tavrin_pw;
SQL
  echo "export TAVRIN_TEST_PG_DIR='$dir'"
  echo "export TAVRIN_TEST_PG='postgresql:///tavrin_test?host=$dir/socket&user=tavrin'"
  echo "export TAVRIN_TEST_PG_HOST='$dir/socket'"
  echo "export TAVRIN_TEST_PG_PASSWORD_ROLE='tavrin_pw'"
  echo "export TAVRIN_TEST_PG_PASSWORD='$password'"
  echo "export TAVRIN_TEST_PG_OS_USER='$os_user'"
  echo "export TAVRIN_TEST_PG_TLS_PORT='$port'"
  echo "export TAVRIN_TEST_PG_CA='$dir/tls/ca.crt'"
  echo "export TAVRIN_TEST_PG_OTHER_CA='$dir/tls/other-ca.crt'"
  local tls_uri="postgresql://tavrin_pw@127.0.0.1:$port/tavrin_test?sslmode=verify-full&sslrootcert=$dir/tls/ca.crt"
  echo "export TAVRIN_TEST_PG_TLS_URI='$tls_uri'"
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
