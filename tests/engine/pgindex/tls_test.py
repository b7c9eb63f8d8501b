#!/usr/bin/env python3
"""tavrin-index and tavrin-find reaching the team index over TLS, as a team's clients do (scripts/pg-test-cluster.sh's
loopback port takes TLS connections alone, the password role alone, scram-sha-256).

    tls_test.py TAVRIN_FIND TAVRIN_INDEX FIXTURES WORK

An update and searches over TLS with sslmode=verify-full, the password from a password file or from the environment,
give what the same commands give over the socket. A client that asks for no TLS hears the server's refusal; one that
trusts another CA, or names the server by a name its certificate lacks, hears that the certificate cannot be trusted;
in English and under a Japanese locale, with the password in no message. Exits 77 (skipped) without a cluster with
TLS.
"""

import os
import pathlib
import shutil
import socket
import subprocess
import sys
import threading

from pg_checks import check, failures, psql  # the script's own folder is first on the path

FIND, INDEX, FIXTURES, WORK = sys.argv[1:5]
PG = os.environ.get("TAVRIN_TEST_PG")
HOST = os.environ.get("TAVRIN_TEST_PG_HOST")
PORT = os.environ.get("TAVRIN_TEST_PG_TLS_PORT")
CA = os.environ.get("TAVRIN_TEST_PG_CA")
OTHER_CA = os.environ.get("TAVRIN_TEST_PG_OTHER_CA")
TLS_URI = os.environ.get("TAVRIN_TEST_PG_TLS_URI")
ROLE = os.environ.get("TAVRIN_TEST_PG_PASSWORD_ROLE")
PASSWORD = os.environ.get("TAVRIN_TEST_PG_PASSWORD")


def run(args, env=None, japanese=False):
    """Runs a command with no password but what `env` gives, in English or under LANG=ja_JP.UTF-8."""
    e = {k: v for k, v in os.environ.items()
         if k not in ("PGPASSWORD", "PGPASSFILE", "LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG")}
    e["PGPASSFILE"] = "/nonexistent"
    e["LANG"] = "ja_JP.UTF-8" if japanese else "C.UTF-8"
    e.update(env or {})
    return subprocess.run(args, capture_output=True, env=e, timeout=120)


def tls(database, host="127.0.0.1", ca=None, mode="verify-full", extra=""):
    return "postgresql://%s@%s:%s/%s?sslmode=%s&sslrootcert=%s%s" % (ROLE, host, PORT, database, mode, ca or CA,
                                                                     extra)


def share(count):
    top = pathlib.Path(WORK) / "share"
    shutil.rmtree(top, ignore_errors=True)
    sources = sorted(p for p in pathlib.Path(FIXTURES).rglob("input.*") if p.suffix in (".xls", ".xlsx"))
    for i in range(count):
        folder = top / ("dept%d" % (i % 2))
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(sources[i % len(sources)], folder / ("book%02d%s" % (i, sources[i % len(sources)].suffix)))
    return top


class Database:
    def __init__(self, tag):
        self.name = "tavrin_tls_%s_%d" % (tag, os.getpid())
        psql(PG, "CREATE DATABASE %s TEMPLATE template0 ENCODING 'UTF8'" % self.name)
        self.socket = "postgresql:///%s?host=%s&user=tavrin" % (self.name, HOST)
        check(run([INDEX, "migrate", "--db", self.socket]).returncode == 0, "migrate " + self.name)
        # The password role is the one that may come over TCP: it writes and reads the entries.
        psql(self.socket, "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %s; "
                          "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %s" % (ROLE, ROLE))

    def drop(self):
        psql(PG, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.name)


def no_password(what, result):
    said = result.stdout + result.stderr
    check(PASSWORD.encode() not in said, "%s: the password shows: %r" % (what, said[-400:]))


def test_the_same_over_tls_as_over_the_socket():
    top = share(8)
    over_socket, over_tls = Database("socket"), Database("tcp")
    try:
        passfile = os.path.join(WORK, "pgpass")
        with open(passfile, "w") as f:
            f.write("127.0.0.1:%s:*:%s:%s\nlocalhost:%s:*:%s:%s\n" % (PORT, ROLE, PASSWORD, PORT, ROLE, PASSWORD))
        os.chmod(passfile, 0o600)
        by_file = {"PGPASSFILE": passfile}
        by_env = {"PGPASSWORD": PASSWORD}
        # The server takes nothing but TLS on its port: whatever got in over TCP came over TLS, verified.
        a = run([INDEX, "update", "--db", over_socket.socket, "-r", str(top)])
        b = run([INDEX, "update", "--db", tls(over_tls.name), "-r", str(top)], env=by_file)
        check(a.returncode == b.returncode and a.stdout == b.stdout and b"8 read and stored" in b.stdout,
              "update over TLS: %d %r %r, over the socket: %d %r" %
              (b.returncode, b.stdout, b.stderr[-300:], a.returncode, a.stdout))
        no_password("update over TLS", b)
        check(psql(over_tls.socket, "SELECT count(*) FROM tavrin_workbooks") == "8", "8 entries stored over TLS")
        for keyword in ("*", "東", "a", "1?"):
            scan = run([FIND, "-r", "--", keyword, str(top)])
            socket = run([FIND, "-r", "--index=" + over_socket.socket, "--", keyword, str(top)])
            check(keyword != "*" or socket.stdout.count(b"\n") > 8, "the share gave too few hits to compare")
            for what, uri, env in (("password file", tls(over_tls.name), by_file),
                                   ("PGPASSWORD", tls(over_tls.name), by_env),
                                   ("localhost", tls(over_tls.name, host="localhost"), by_file)):
                r = run([FIND, "-r", "--index=" + uri, "--", keyword, str(top)], env=env)
                check(r.stdout == socket.stdout == scan.stdout and r.returncode == socket.returncode and
                      r.stderr == socket.stderr, "search %r over TLS (%s): %d %r" %
                      (keyword, what, r.returncode, r.stderr[-300:]))
                no_password("search over TLS (%s)" % what, r)
        st = run([INDEX, "status", "--db", tls(over_tls.name)], env=by_env)
        check(st.returncode == 0 and b"workbooks: 8" in st.stdout, "status over TLS: %r" % st.stderr)
        # The cluster's own URI for TLS gets in too: its database holds no index, and says so.
        st = run([INDEX, "status", "--db", TLS_URI], env=by_file)
        check(st.returncode == 2 and b"holds no index yet" in st.stderr, "the cluster's TLS URI: %r" % st.stderr)
    finally:
        over_socket.drop()
        over_tls.drop()


class NoTlsServer:
    """A server on loopback that answers every client's request for TLS with no, as one without TLS does."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            with client:
                client.recv(8)  # the SSLRequest packet
                client.sendall(b"N")


def test_what_goes_wrong_is_told():
    top = share(2)
    db = Database("fail")
    plain = NoTlsServer()
    try:
        # The password is there to be given each time: it must not be what any message shows.
        env = {"PGPASSWORD": PASSWORD}
        refused = ("refused the connection (its pg_hba.conf may take connections over TLS alone",
                   "が接続を拒否しました (pg_hba.conf が TLS の接続しか受け付けない")
        untrusted = ("gave a certificate that cannot be trusted", "の証明書を信頼できません")
        cases = [
            # The server's own words follow: its pg_hba.conf rejects a connection with no encryption.
            ("no TLS", tls(db.name, mode="disable"), refused, "no encryption"),
            ("no TLS, the password in the URI",
             "postgresql://%s:%s@127.0.0.1:%s/%s?sslmode=disable" % (ROLE, PASSWORD, PORT, db.name), refused,
             "no encryption"),
            ("another CA", tls(db.name, ca=OTHER_CA), untrusted, "certificate verify failed"),
            ("another host name", tls(db.name, host="wrong.example", extra="&hostaddr=127.0.0.1"), untrusted,
             'does not match host name "wrong.example"'),
            ("no CA file", tls(db.name, ca=os.path.join(WORK, "absent.crt")), untrusted, "absent.crt"),
            ("a server without TLS", "postgresql://%s@127.0.0.1:%d/%s?sslmode=verify-full&sslrootcert=%s" %
             (ROLE, plain.port, db.name, CA), ("takes no TLS connections, which sslmode verify-full asks for",
                                               "は TLS の接続を受け付けませんが、sslmode verify-full は TLS を求めています"),
             "127.0.0.1"),
        ]
        for what, uri, says, cause in cases:
            for japanese in (False, True):
                sentence = says[1 if japanese else 0]
                for args in ([FIND, "-r", "--index=" + uri, "--", "*", str(top)],
                             [INDEX, "update", "--db", uri, "-r", str(top)],
                             [INDEX, "worker", "--db", uri, "--until-empty"]):
                    r = run(args, env=env, japanese=japanese)
                    err = r.stderr.decode()
                    check(r.returncode == 2 and not r.stdout and sentence in err and cause in err,
                          "%s%s, %s: %d %r" % (what, " (ja)" if japanese else "", os.path.basename(args[0]),
                                               r.returncode, err))
                    no_password(what, r)
    finally:
        db.drop()


def main():
    if not (PG and HOST and PORT and CA and OTHER_CA and ROLE and PASSWORD and TLS_URI):
        print("skip: no PostgreSQL test cluster with TLS (eval \"$(scripts/pg-test-cluster.sh start)\"; "
              "scripts/test.sh and .ci/run start one)")
        return 77
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    test_the_same_over_tls_as_over_the_socket()
    test_what_goes_wrong_is_told()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
