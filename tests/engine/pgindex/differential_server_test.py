#!/usr/bin/env python3
"""The index's differential test with the index on the test run's PostgreSQL: tavrin-find --index=postgresql://...
against tavrin-find and against tavrin-find --index=FILE over the corpus, byte for byte and exit status.

    differential_server_test.py FIND INDEX CORPUS WORK [QUERIES]

The queries are the embedded index's differential test's own (tests/engine/index/differential_test.py, the same
seed): real cells of the corpus cut, case and width changed, wildcards and escapes put in, sub keywords, column
ranges, sheets, formats and every combination of the four options; fewer of them, since that test already holds
the embedded index to the scan over many more. Exits 77 (skipped) without the corpus or without a cluster.
"""
import concurrent.futures
import importlib.util
import os
import random
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("differential", os.path.join(HERE, "..", "index", "differential_test.py"))
differential = importlib.util.module_from_spec(spec)
spec.loader.exec_module(differential)


def psql(uri, sql):
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", uri, "-c", sql], check=True, capture_output=True)


def main():
    find, index, corpus, work = sys.argv[1:5]
    queries = int(sys.argv[5]) if len(sys.argv) > 5 else 80
    # Each query scans the whole corpus: on a machine of few cores the same test draws fewer, to end in its time.
    queries = max(queries // 4, queries * min(os.cpu_count() or 2, 8) // 8)
    admin, host = os.environ.get("TAVRIN_TEST_PG"), os.environ.get("TAVRIN_TEST_PG_HOST")
    if not admin or not host:
        print("skip: no PostgreSQL test cluster (eval \"$(scripts/pg-test-cluster.sh start)\")")
        return 77
    manifest = os.path.join(corpus, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        print("no corpus at", corpus)
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    name = "tavrin_diff_%d" % os.getpid()
    psql(admin, "CREATE DATABASE %s TEMPLATE template0 ENCODING 'UTF8'" % name)
    server = "postgresql:///%s?host=%s&user=tavrin" % (name, host)
    try:
        sqlite = os.path.join(work, "index.sqlite")
        subprocess.run([index, "migrate", "--db", server], check=True, capture_output=True)
        for db in (server, sqlite):
            built = subprocess.run([index, "update", "-q", "--db", db, "-r", corpus], capture_output=True, timeout=900)
            if built.returncode not in (0, 2):
                print("tavrin-index update --db %s failed: %s" % (db, built.stderr.decode(errors="replace")))
                return 1

        rng = random.Random(differential.SEED)
        with open(manifest, encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f][1:]
        sound = [r[0] for r in rows if len(r) >= 10 and not r[8] and not r[9]]
        cells = []
        for path in rng.sample(sound, min(80, len(sound))):
            cells += differential.cells_of(find, os.path.join(corpus, path))
        cases = [differential.query(rng, i, cells) for i in range(queries)]

        def compare(args):
            way = lambda extra: differential.run([find, "-q", "-r"] + extra + args[:-1] + [args[-1], corpus])
            return args, way(["--index=" + server]), way([]), way(["--index=" + sqlite])

        failures = hits = 0
        with concurrent.futures.ThreadPoolExecutor(min(8, os.cpu_count() or 2)) as pool:
            results = list(pool.map(compare, cases))
        for args, on_server, plain, embedded in results:
            # A query that differs is run once more alone: under the memory load of the searches beside it, a
            # large workbook may be refused as too large for memory by whichever run met the load.
            if on_server != plain or on_server != embedded:
                args, on_server, plain, embedded = compare(args)
            hits += plain[1].lines
            for what, other in (("a scan", plain), ("the embedded index", embedded)):
                if on_server != other:
                    failures += 1
                    print("DIFFERENT from %s:" % what, args, "exit", on_server[0], other[0], "lines",
                          on_server[1].lines, other[1].lines)
                    if on_server[2] != other[2]:
                        print("  stderr:", on_server[2][:300], "|", other[2][:300])
        print(len(cases), "queries,", hits, "hits,", failures, "different")
        return 1 if failures else 0
    finally:
        psql(admin, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % name)


if __name__ == "__main__":
    sys.exit(main())
