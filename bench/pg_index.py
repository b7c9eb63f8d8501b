#!/usr/bin/env python3
"""The team index on PostgreSQL: indexing rate with 1, 2 and 4 workers, and query time from a client against the
embedded index, over the same folder.

    bench/pg_index.py [--threads N] [--runs N] TAVRIN_FIND TAVRIN_INDEX FOLDER

Needs a PostgreSQL server: TAVRIN_TEST_PG (a URI of a role that may create databases), as
`eval "$(scripts/pg-test-cluster.sh start)"` gives one on this machine (Unix socket, fsync off, as a test cluster
is). Each worker count indexes the folder into a fresh database: `tavrin-index crawl` queues it, then that many
`tavrin-index worker --until-empty --threads N` run at once; the time is from the workers' start to the last
one's end. The embedded index is built by `tavrin-index update` (all cores). Queries: `tavrin-find -r -q
--index=...` for a selective keyword, a one-character one and a common one, best of --runs, file checks included.
Prints a Markdown table.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time


def psql(uri, sql):
    r = subprocess.run(["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", uri, "-c", sql], capture_output=True,
                       text=True)
    if r.returncode != 0:
        sys.exit("pg_index.py: %s: %s" % (sql, r.stderr.strip()))
    return r.stdout.strip()


def timed(args):
    start = time.perf_counter()
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, r


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("find")
    ap.add_argument("index")
    ap.add_argument("folder")
    ap.add_argument("--threads", type=int, default=2, help="reading threads of each worker (default 2)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--keywords", default="東京タワー,DN-2021-9203,東,山田商事",
                    help="comma-separated: by default one that no workbook of corpus D holds, one that one workbook "
                    "holds (but whose pairs of characters all of them hold), a one-character one and a common one")
    a = ap.parse_args()
    admin = os.environ.get("TAVRIN_TEST_PG")
    host = os.environ.get("TAVRIN_TEST_PG_HOST")
    if not admin or not host:
        sys.exit("pg_index.py: no server: eval \"$(scripts/pg-test-cluster.sh start)\" first")
    files = sum(1 for _, _, names in os.walk(a.folder) for n in names if ".xls" in n.lower())
    size = sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(a.folder) for n in names)
    print("folder: %s, %d workbooks, %.1f MB; %d reading threads per worker; %d CPUs" %
          (a.folder, files, size / 1e6, a.threads, os.cpu_count()))
    print()
    print("| workers | seconds | workbooks/s | MB/s |")
    print("|---|---|---|---|")
    uri = None
    for workers in (1, 2, 4):
        name = "tavrin_bench_%d_%d" % (os.getpid(), workers)
        psql(admin, "CREATE DATABASE %s TEMPLATE template0 ENCODING 'UTF8'" % name)
        uri = "postgresql:///%s?host=%s&user=tavrin" % (name, host)
        subprocess.run([a.index, "migrate", "--db", uri], check=True, capture_output=True)
        subprocess.run([a.index, "crawl", "--db", uri, "-r", a.folder], check=True, capture_output=True)
        start = time.perf_counter()
        procs = [subprocess.Popen([a.index, "worker", "--db", uri, "--until-empty", "--threads", str(a.threads)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(workers)]
        for p in procs:
            p.wait()
        seconds = time.perf_counter() - start
        stored = int(psql(uri, "SELECT count(*) FROM tavrin_workbooks"))
        print("| %d | %.2f | %.0f | %.1f |" % (workers, seconds, stored / seconds, size / 1e6 / seconds))
        if workers != 4:
            psql(admin, "DROP DATABASE %s WITH (FORCE)" % name)
    with tempfile.TemporaryDirectory() as tmp:
        sqlite = os.path.join(tmp, "index.sqlite")
        build, _ = timed([a.index, "update", "--db", sqlite, "-r", "-q", a.folder])
        print()
        print("embedded index built by tavrin-index update (all cores): %.2f s" % build)
        print()
        print("| keyword | hits | scan ms | embedded ms | PostgreSQL ms |")
        print("|---|---|---|---|---|")
        for keyword in a.keywords.split(","):
            row = []
            hits = None
            for extra in ([], ["--index=" + sqlite], ["--index=" + uri]):
                best = None
                for _ in range(a.runs):
                    s, r = timed([a.find, "-r", "-q"] + extra + ["--", keyword, a.folder])
                    best = s if best is None else min(best, s)
                    hits = r.stdout.count(b"\n")
                row.append(best * 1000)
            print("| %s | %d | %.0f | %.0f | %.0f |" % (keyword, hits, row[0], row[1], row[2]))
    psql(admin, "DROP DATABASE %s WITH (FORCE)" % uri.split("/")[3].split("?")[0])


if __name__ == "__main__":
    main()
