#!/usr/bin/env python3
"""tavrin-index and tavrin-find against the test run's own PostgreSQL (scripts/pg-test-cluster.sh).

    team_index_test.py TAVRIN_FIND TAVRIN_INDEX FIXTURES WORK

Three workers over 500 workbooks, one killed in the middle: every workbook stored exactly once, no job lost, and
every search through the server's index equal to one through the embedded index and to a scan. Two crawlers
started together: one works, the other waits. A file the searching user cannot read gives no hit. A wrong
password, an unreachable server and a database of another schema version each say so, and a search falls back to
a scan only with --index-fallback. Exits 77 (skipped) without a cluster.
"""

import collections
import concurrent.futures
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import threading
import time

from pg_checks import check, failures, psql  # the script's own folder is first on the path

FIND, INDEX, FIXTURES, WORK = sys.argv[1:5]
PG = os.environ.get("TAVRIN_TEST_PG")
HOST = os.environ.get("TAVRIN_TEST_PG_HOST")
CRAWL_LOCK = 7362187202


class Database:
    count = 0

    def __init__(self):
        Database.count += 1
        self.name = "tavrin_it_%d_%d" % (os.getpid(), Database.count)
        psql(PG, "CREATE DATABASE %s TEMPLATE template0 ENCODING 'UTF8'" % self.name)
        self.uri = "postgresql:///%s?host=%s&user=tavrin" % (self.name, HOST)

    def drop(self, admin=None):
        psql(admin or PG, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.name)


def run(args, env=None, user=None):
    cmd = list(args)
    if user is not None:
        cmd = ["runuser", "-u", user, "--"] + cmd
    e = dict(os.environ, LC_ALL="C.UTF-8", PGPASSFILE="/nonexistent")
    e.pop("PGPASSWORD", None)
    e.update(env or {})
    return subprocess.run(cmd, capture_output=True, env={k: v for k, v in e.items() if v is not None}, timeout=120)


# The messages under a Japanese locale, as a Japanese desktop sets it.
JAPANESE = {"LC_ALL": None, "LC_MESSAGES": None, "LANGUAGE": None, "LANG": "ja_JP.UTF-8"}


def pgindex_masked(uri):
    """The URI as messages show it: a password in its user information masked."""
    scheme, rest = uri.split("://", 1)
    if "@" in rest.split("/", 1)[0] and ":" in rest.split("@", 1)[0]:
        rest = rest.split(":", 1)[0] + ":***@" + rest.split("@", 1)[1]
    return scheme + "://" + rest


def fixtures():
    """The third-party workbooks of the fixtures that a folder search lists (names with ".xls"), in order."""
    found = [p for p in pathlib.Path(FIXTURES).rglob("input.*")
             if p.suffix in (".xls", ".xlsx", ".xlsb")]
    return sorted(found)


def share(name, count):
    """A share of `count` workbooks: the fixtures copied round-robin into three folders."""
    top = pathlib.Path(WORK) / name
    shutil.rmtree(top, ignore_errors=True)
    sources = fixtures()
    paths = []
    for i in range(count):
        src = sources[i % len(sources)]
        folder = top / ("dept%d" % (i % 3)) / ("year%d" % (i % 2))
        folder.mkdir(parents=True, exist_ok=True)
        dst = folder / ("book%04d%s" % (i, src.suffix))
        shutil.copyfile(src, dst)
        paths.append(str(dst))
    for d in [top] + [p for p in top.rglob("*") if p.is_dir()]:
        d.chmod(0o755)
    for p in paths:
        os.chmod(p, 0o644)
    return top, paths


def keywords():
    """Keywords drawn from the fixtures' real cells: one to four characters, case changed, "?", "*" and "~"."""
    texts = []
    for book in fixtures()[::4]:
        out = run([FIND, "--cells", str(book)]).stdout.decode(errors="replace")
        cells = [line.split("\t")[2] for line in out.splitlines() if line.count("\t") >= 2]
        texts += [t for t in cells if len(t.strip()) >= 4][:3]
    picked = ["a", "東", "*", "?", "~*"]
    for i, t in enumerate(texts):
        k = t[i % 3:i % 3 + 1 + i % 4]
        picked.append(k.swapcase() if i % 2 else k)
        if len(k) >= 2:
            picked.append(k[0] + ("?" if i % 2 else "*") + k[1:])
    return picked


# Option sets of the window's four boxes and the narrowing options, each with every keyword.
OPTION_SETS = [[], ["--case"], ["--exact"], ["--width", "--trim"], ["--case", "--width"], ["--from", "B", "--to", "C"],
               ["--sub", "1"]]


def same_search(what, server, *others, record=True):
    """Runs the search through the server's index and each other way; all must give the same bytes and status.
    Without `record`, a difference is only given back (False), not counted as a failure."""
    a = run(server)
    same = True
    for args in others:
        b = run(args)
        with same_search.lock:
            same_search.count += 1
        if a.stdout == b.stdout and a.returncode == b.returncode:
            continue
        same = False
        if record:
            check(False, "%s: %s gave %d (%d bytes), %s gave %d (%d bytes)" %
                  (what, server[:4], a.returncode, len(a.stdout), args[:4], b.returncode, len(b.stdout)))
    return same


same_search.count = 0
same_search.lock = threading.Lock()


def test_workers_and_crawlers():
    db = Database()
    try:
        top, paths = share("workers", 500)
        check(run([INDEX, "migrate", "--db", db.uri]).returncode == 0, "migrate")
        # Two crawlers started together, while a third party holds the crawlers' lock: both wait; once it lets go,
        # one crawls and queues every workbook, the other waits for it and then finds nothing left to queue.
        holder = subprocess.Popen(["psql", "-X", "-q", db.uri, "-c",
                                   "SELECT pg_advisory_lock(%d); SELECT pg_sleep(2)" % CRAWL_LOCK],
                                  stdout=subprocess.DEVNULL)
        deadline = time.time() + 20
        while psql(db.uri, "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'") == "0":
            check(time.time() < deadline, "the lock holder never took the lock")
            time.sleep(0.05)
        env = dict(os.environ, LC_ALL="C.UTF-8")
        crawlers = [subprocess.Popen([INDEX, "crawl", "--db", db.uri, "-r", str(top)], stderr=subprocess.PIPE,
                                     env=env) for _ in range(2)]
        results = [c.communicate(timeout=60)[1].decode() for c in crawlers]
        holder.wait()
        for r in results:
            check("another crawler is at work" in r, "a crawler did not wait: " + r)
        queued = sorted(int(r.split(" jobs queued")[0].rsplit(" ", 1)[1]) for r in results if " jobs queued" in r)
        check(queued == [0, 500], "the crawlers queued %s, not 500 and 0" % queued)
        check(psql(db.uri, "SELECT count(*) FROM tavrin_jobs") == "500", "500 jobs waiting")

        # Three workers; the first killed once a hundred workbooks are stored.
        logs = [open(os.path.join(WORK, "worker%d.log" % i), "wb+") for i in range(3)]
        workers = [subprocess.Popen([INDEX, "worker", "--db", db.uri, "--until-empty", "--lease", "2", "--batch",
                                     "4", "--threads", "2", "-v"], stdout=logs[i], stderr=subprocess.DEVNULL,
                                    env=env) for i in range(3)]
        deadline = time.time() + 60
        while int(psql(db.uri, "SELECT count(*) FROM tavrin_workbooks")) < 100 and time.time() < deadline:
            time.sleep(0.02)
        killed_at = int(psql(db.uri, "SELECT count(*) FROM tavrin_workbooks"))
        workers[0].send_signal(signal.SIGKILL)
        for w in workers:
            w.wait(timeout=120)
        check(killed_at < 500, "the kill came after every workbook was stored (%d)" % killed_at)
        stored = collections.Counter()
        for log in logs:
            log.seek(0)
            for line in log.read().decode().splitlines():
                what, path = line.split("\t", 1)
                if what == "stored":
                    stored[path] += 1
        twice = [p for p, n in stored.items() if n != 1]
        check(not twice, "stored more than once: %s" % twice[:5])
        # The killed worker may have committed its last entries without living to say so: at most its batch.
        unsaid = set(paths) - set(stored)
        check(set(stored) <= set(paths) and len(unsaid) <= 4, "stored %d of %d workbooks" % (len(stored), len(paths)))
        check(psql(db.uri, "SELECT count(*) FROM tavrin_workbooks") == "500", "500 entries")
        check(psql(db.uri, "SELECT count(*) FROM tavrin_jobs") == "0", "jobs left in the queue")

        # The server's index answers as the embedded one and as a scan.
        sqlite = os.path.join(WORK, "workers.sqlite")
        if os.path.exists(sqlite):
            os.remove(sqlite)
        check(run([INDEX, "update", "--db", sqlite, "-r", "-q", str(top)]).returncode in (0, 2), "embedded update")
        # Over one department's folder, to keep the run short: every keyword with every option set.
        dept = str(top / "dept0")
        def compare(case, record=False):
            k, extra = case
            scan = [FIND, "-r", "-q"] + extra + ["--", k, dept]
            server = [FIND, "-r", "-q", "--index=" + db.uri] + extra + ["--", k, dept]
            embedded = [FIND, "-r", "-q", "--index=" + sqlite] + extra + ["--", k, dept]
            return same_search("%r %s" % (k, extra), server, scan, embedded, record=record)

        cases = [(k, extra) for k in keywords() for extra in OPTION_SETS if not ("--exact" in extra and "*" in k)]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            same = list(pool.map(compare, cases))
        # A case that differs is run once more alone before it counts: under the load of the searches beside it a
        # workbook may be refused as too large for memory by whichever run met the load.
        for case, ok in zip(cases, same):
            if not ok:
                compare(case, record=True)
        # Every file was answered from its entry: none was found new or changed, so none was queued again.
        check(psql(db.uri, "SELECT count(*) FROM tavrin_jobs") == "0", "a search queued files it should have found")
        # A crawl of an unchanged share queues nothing; a changed, a new and a deleted file are queued.
        out = run([INDEX, "crawl", "--db", db.uri, "-r", str(top)]).stderr.decode()
        check(" 0 jobs queued" in out, "an unchanged share queued jobs: " + out)
        with open(paths[1], "ab") as f:
            f.write(b"\0")
        os.remove(paths[2])
        shutil.copyfile(paths[3], str(top / "dept0" / "copied.xlsx"))
        shutil.copystat(paths[3], str(top / "dept0" / "copied.xlsx"))  # a copy keeps its old time
        out = run([INDEX, "crawl", "--db", db.uri, "-r", str(top)]).stderr.decode()
        check("1 new, 1 changed, 1 gone; 3 jobs queued" in out, "the crawl after three changes: " + out)
    finally:
        db.drop()


def test_unreadable_file():
    db = Database()
    try:
        top, paths = share("unreadable", 4)
        run([INDEX, "migrate", "--db", db.uri])
        check(run([INDEX, "update", "--db", db.uri, "-r", "-q", str(top)]).returncode in (0, 2), "update")
        user = os.environ.get("TAVRIN_TEST_PG_OS_USER") if os.geteuid() == 0 else None
        if os.geteuid() == 0 and not user:
            print("skip: root without TAVRIN_TEST_PG_OS_USER cannot test an unreadable file")
            return
        hidden = paths[0]
        k = "*"
        before = run([FIND, "-r", "--index=" + db.uri, "--", k, str(top)], user=user)
        check(hidden.encode() in before.stdout, "the file had no hit to hide")
        os.chmod(hidden, 0)
        try:
            scan = run([FIND, "-r", "--", k, str(top)], user=user)
            server = run([FIND, "-r", "--index=" + db.uri, "--", k, str(top)], user=user)
            check(hidden.encode() not in server.stdout, "a file the user cannot read gave hits")
            check(server.stdout == scan.stdout and server.returncode == scan.returncode and
                  server.stderr == scan.stderr, "the unreadable file: not as a scan says (%r vs %r)" %
                  (server.stderr[-300:], scan.stderr[-300:]))
        finally:
            os.chmod(hidden, 0o644)
    finally:
        db.drop()


def test_failures():
    db = Database()
    try:
        top, _ = share("failures", 3)
        run([INDEX, "migrate", "--db", db.uri])
        scan = run([FIND, "-r", "-q", "--", "*", str(top)])
        role = os.environ.get("TAVRIN_TEST_PG_PASSWORD_ROLE", "tavrin_pw")
        cases = [
            ("wrong password", "postgresql://%s@/%s?host=%s" % (role, db.name, HOST), {"PGPASSWORD": "wrong"},
             "refused the password", "がロール \"%s\" のパスワードを受け付けませんでした" % role),
            ("password in the URI", "postgresql://%s:Secr3t@/%s?host=%s" % (role, db.name, HOST), {},
             "refused the password", "がロール \"%s\" のパスワードを受け付けませんでした" % role),
            ("no password", "postgresql://%s@/%s?host=%s" % (role, db.name, HOST), {},
             "asks a password", "がロール \"%s\" のパスワードを求めていますが、パスワードがありません" % role),
            ("unreachable", "postgresql:///%s?host=%s/nowhere" % (db.name, HOST), {}, "cannot reach",
             "に接続できません"),
            ("no database", "postgresql:///tavrin_none?host=%s&user=tavrin" % HOST, {}, "does not exist",
             "はサーバーにありません (\"tavrin_none\")"),
            # The server is there; the client library is not (a name that is nowhere in its place).
            ("no client library", db.uri, {"TAVRIN_TEST_LIBPQ": "libtavrin-no-such-library.so.5"},
             "the PostgreSQL client library (libpq5) is not installed",
             "を使えません: PostgreSQL のクライアントライブラリ (libpq5) がインストールされていません"),
        ]
        for what, uri, env, says, says_ja in cases:
            r = run([FIND, "-r", "--index=" + uri, "--", "*", str(top)], env=env)
            err = r.stderr.decode()
            check(r.returncode == 2 and says in err and not r.stdout, "%s: %d %r" % (what, r.returncode, err))
            check("Secr3t" not in err, "%s: the password shows: %r" % (what, err))
            fb = run([FIND, "-r", "--index=" + uri, "--index-fallback", "--", "*", str(top)], env=env)
            check(fb.stdout == scan.stdout and fb.returncode == scan.returncode and says in fb.stderr.decode(),
                  "%s with --index-fallback: %d %r" % (what, fb.returncode, fb.stderr.decode()))
            u = run([INDEX, "update", "--db", uri, "-r", str(top)], env=env)
            check(u.returncode == 2 and says in u.stderr.decode(), "update, %s: %r" % (what, u.stderr.decode()))
            # Under a Japanese locale: the server named (masked) in a Japanese sentence, the fallback's too.
            for args in ([FIND, "-r", "--index=" + uri, "--", "*", str(top)],
                         [FIND, "-r", "--index=" + uri, "--index-fallback", "--", "*", str(top)],
                         [INDEX, "update", "--db", uri, "-r", str(top)],
                         [INDEX, "worker", "--db", uri, "--until-empty"]):
                ja = run(args, env=dict(env, **JAPANESE))
                err = ja.stderr.decode()
                fallback = "--index-fallback" in args
                check(ja.returncode == (scan.returncode if fallback else 2) and "tavrin-%s: インデックスのデータベース %s %s" %
                      ("find" if args[0] == FIND else "index", pgindex_masked(uri), says_ja) in err and
                      "Secr3t" not in err, "%s under a Japanese locale, %s: %r" % (what, args[1], err))
                if fallback:
                    check(ja.stdout == scan.stdout and "。インデックスを使わずにファイルを検索します" in err,
                          "the fallback in Japanese: %r" % err)
        psql(db.uri, "UPDATE tavrin_schema SET version = 99")
        for args in ([FIND, "-r", "--index=" + db.uri, "--", "*", str(top)],
                     [INDEX, "update", "--db", db.uri, str(top)],
                     [INDEX, "worker", "--db", db.uri, "--until-empty"],
                     [INDEX, "crawl", "--db", db.uri, str(top)],
                     [INDEX, "migrate", "--db", db.uri]):
            r = run(args)
            err = r.stderr.decode()
            check(r.returncode == 2 and "schema version 99, this program uses version 1" in err,
                  "another schema version, %s: %r" % (args[1], err))
            ja = run(args, env=JAPANESE)
            err = ja.stderr.decode()
            check(ja.returncode == 2 and "インデックスのデータベース %s のスキーマはバージョン 99、このプログラムのスキーマは"
                  "バージョン 1 です (" % db.uri in err, "another schema version in Japanese, %s: %r" % (args[1], err))
    finally:
        db.drop()


def test_readme_roles():
    """The README's set-up: an owner who makes the tables, workers who write, searchers who only read and queue
    (a changed file, and a deleted one for its entry to be dropped)."""
    db = Database()
    roles = {r: "%s_%s" % (db.name, r) for r in ("owner", "worker", "search")}
    superuser = "postgresql:///%s?host=%s&user=postgres" % (db.name, HOST)
    try:
        for role in roles.values():
            psql(superuser, "CREATE ROLE %s LOGIN" % role)
        psql(superuser, "ALTER DATABASE %s OWNER TO %s" % (db.name, roles["owner"]))
        psql(superuser, "ALTER SCHEMA public OWNER TO %s" % roles["owner"])
        uri = {r: "postgresql:///%s?host=%s&user=%s" % (db.name, HOST, name) for r, name in roles.items()}
        check(run([INDEX, "migrate", "--db", uri["owner"]]).returncode == 0, "migrate as the owner")
        psql(uri["owner"], "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %s; "
                           "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %s; "
                           "GRANT SELECT ON ALL TABLES IN SCHEMA public TO %s; "
                           "GRANT INSERT, UPDATE ON tavrin_jobs TO %s" %
             (roles["worker"], roles["worker"], roles["search"], roles["search"]))
        top, paths = share("roles", 6)
        check(run([INDEX, "crawl", "--db", uri["worker"], "-r", str(top)]).returncode == 0, "crawl as the worker")
        w = run([INDEX, "worker", "--db", uri["worker"], "--until-empty"])
        check(w.returncode == 0, "worker as the worker: %r" % w.stderr.decode())
        with open(paths[0], "ab") as f:
            f.write(b"\0")  # changed: the searcher reads it itself and queues it
        # A workbook the person searching may not open (a colleague's), when an unprivileged user can search.
        user = os.environ.get("TAVRIN_TEST_PG_OS_USER") if os.geteuid() == 0 else None
        hidden = paths[2] if user or os.geteuid() != 0 else None
        if hidden:
            os.chmod(hidden, 0)
        else:
            print("skip: root without TAVRIN_TEST_PG_OS_USER cannot test a colleague's workbook")
        try:
            scan = run([FIND, "-r", "--", "*", str(top)], user=user)
            search = run([FIND, "-r", "--index=" + uri["search"], "--", "*", str(top)], user=user)
            check(search.stdout == scan.stdout and search.returncode == scan.returncode and
                  search.stderr == scan.stderr, "search as the searcher: %r" % search.stderr.decode())
            check(psql(uri["owner"], "SELECT count(*) FROM tavrin_jobs WHERE path = '%s'" % paths[0]) == "1",
                  "the searcher queued the changed file")
            if hidden:
                # Searches drop no entry of a file that their user cannot open, not even through a role that may.
                run([FIND, "-r", "--index=" + uri["worker"], "--", "*", str(top)], user=user)
                kept = psql(uri["owner"], "SELECT count(*) FROM tavrin_workbooks WHERE path = '%s'" % hidden)
                check(kept == "1", "a search dropped the entry of a workbook that its user could not open")
                # Nor does an update ("インデックスを更新") through the workers' role by that user: the entry is the
                # team's, for those who may open the file.
                run([INDEX, "update", "--db", uri["worker"], "-r", str(top)], user=user)
                kept = psql(uri["owner"], "SELECT count(*) FROM tavrin_workbooks WHERE path = '%s'" % hidden)
                check(kept == "1", "an update dropped the entry of a workbook that its user could not open")
        finally:
            if hidden:
                os.chmod(hidden, 0o644)
        check(run([INDEX, "status", "--db", uri["search"]]).returncode == 0, "status as the searcher")
        denied = run([INDEX, "update", "--db", uri["search"], "-r", str(top)])
        check(denied.returncode == 2 and "permission denied" in denied.stderr.decode(),
              "the searcher may not write entries: %r" % denied.stderr.decode())
        # Deleted: the searcher may not drop the entry, and queues it for the workers, who do.
        os.remove(paths[1])
        scan = run([FIND, "-r", "--", "*", str(top)])
        search = run([FIND, "-r", "--index=" + uri["search"], "--", "*", str(top)])
        check(search.stdout == scan.stdout and search.returncode == scan.returncode,
              "search as the searcher after a deletion: %r" % search.stderr.decode())
        entry = "SELECT count(*) FROM tavrin_workbooks WHERE path = '%s'" % paths[1]
        check(psql(uri["owner"], "SELECT count(*) FROM tavrin_jobs WHERE path = '%s'" % paths[1]) == "1",
              "the searcher queued the deleted file")
        check(psql(uri["owner"], entry) == "1", "the searcher dropped an entry itself")
        w = run([INDEX, "worker", "--db", uri["worker"], "--until-empty"])
        check(w.returncode == 0 and psql(uri["owner"], entry) == "0",
              "the worker dropped the deleted file's entry: %r" % w.stderr.decode())
    finally:
        postgres = PG.replace("user=tavrin", "user=postgres")
        db.drop(postgres)
        for role in roles.values():
            psql(postgres, "DROP ROLE IF EXISTS %s" % role)


def main():
    if not PG or not HOST:
        print("skip: no PostgreSQL test cluster (eval \"$(scripts/pg-test-cluster.sh start)\"; scripts/test.sh and "
              ".ci/run start one)")
        return 77
    os.makedirs(WORK, exist_ok=True)
    os.chmod(WORK, 0o755)
    for test in (test_failures, test_unreadable_file, test_readme_roles, test_workers_and_crawlers):
        start = time.time()
        test()
        print("%s: %.1f s" % (test.__name__, time.time() - start))
    print("%d searches compared" % same_search.count)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
