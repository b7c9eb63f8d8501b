#!/usr/bin/python3
"""tavrin-find --index against tavrin-find over the corpus: byte-identical output and the same exit status.

    differential_test.py FIND INDEX CORPUS WORK [QUERIES]

The queries are drawn (seeded) from real cells of the corpus: one to six characters of a cell's text, with case
and width changed, "*", "?" and "~" put in, sub keywords, column ranges, --sheet, --exact and every combination of
the four matching options, in each of the three formats now and then. Each is run over the whole corpus with and
without the index, several at a time. Exits 77 (skipped) without the corpus.
"""
import collections
import concurrent.futures
import hashlib
import os
import random
import shutil
import subprocess
import sys
import threading

SEED = 24


def cells_of(find, path):
    out = subprocess.run([find, "--cells", path], capture_output=True, timeout=120).stdout.decode("utf-8", "replace")
    cells = []
    for line in out.splitlines():
        parts = line.split("\t", 2)
        if len(parts) == 3 and parts[2] and "\\" not in parts[2]:
            cells.append(parts)
    return cells


def column_of(ref):
    letters = "".join(ch for ch in ref if ch.isalpha())
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


def letters(n):
    s = ""
    while n > 0:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def wide(text):
    """ASCII letters and digits as their full-width forms."""
    return "".join(chr(ord(c) + 0xFEE0) if "!" <= c <= "~" and c not in "*?~" else c for c in text)


def query(rng, i, cells):
    sheet, ref, text = rng.choice(cells)
    exact, case, width, trim = (i >> 0) & 1, (i >> 1) & 1, (i >> 2) & 1, (i >> 3) & 1
    if exact:
        keyword = text
    else:
        n = rng.randint(1, 6)
        at = rng.randint(0, max(0, len(text) - n))
        keyword = text[at:at + n]
    # Wildcards and escapes in the text are taken literally half the time.
    if rng.random() < 0.5:
        keyword = keyword.replace("~", "~~").replace("*", "~*").replace("?", "~?")
    r = rng.random()
    if r < 0.25:
        keyword = keyword.swapcase()
    elif r < 0.4:
        keyword = wide(keyword)
    elif r < 0.5:
        keyword = keyword.upper()
    if len(keyword) > 1 and rng.random() < 0.25:
        at = rng.randint(0, len(keyword))
        keyword = keyword[:at] + "*" + keyword[at:]
    if len(keyword) > 1 and rng.random() < 0.2:
        at = rng.randrange(len(keyword))
        if keyword[at] not in "~*?" and (at == 0 or keyword[at - 1] != "~"):
            keyword = keyword[:at] + "?" + keyword[at + 1:]
    if rng.random() < 0.05:
        keyword = rng.choice(["*", "?", "??", "*?*", "~", "~x"])
    if trim and rng.random() < 0.5:
        keyword = rng.choice([" ", "\u3000"]) + keyword + " "
    args = []
    if exact:
        args.append("--exact")
    if case:
        args.append("--case")
    if width:
        args.append("--width")
    if trim:
        args.append("--trim")
    if not exact and rng.random() < 0.2:
        n = rng.randint(1, 3)
        at = rng.randint(0, max(0, len(text) - n))
        sub = text[at:at + n]
        args += ["--sub", sub.swapcase() if rng.random() < 0.3 else sub]
        if rng.random() < 0.3:
            args += ["--sub", rng.choice(text)]
    if rng.random() < 0.2:
        c = column_of(ref)
        lo = max(1, c - rng.randint(0, 2))
        hi = min(256, c + rng.randint(0, 2))
        args += ["--from", letters(lo), "--to", letters(hi)]
    if rng.random() < 0.15:
        args += ["--sheet", sheet if rng.random() < 0.8 else sheet + "x"]
    if rng.random() < 0.1:
        args += ["--format", rng.choice(["csv", "json"])]
    if not keyword.strip(" \u3000") and trim:
        keyword = text[:1] or "x"
    return args + ["--", keyword]


# A search's standard output as its digest and its count of lines: a one-character keyword over the whole corpus
# prints hundreds of megabytes, and the searches' outputs held whole, several at a time, took gigabytes.
Output = collections.namedtuple("Output", "digest lines")


def run(cmd):
    """(exit status, Output, standard error) of cmd, killed after 600 s."""
    digest = hashlib.sha256()
    lines = 0
    with subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as p:
        err = []
        reader = threading.Thread(target=lambda: err.append(p.stderr.read()))
        reader.start()
        timer = threading.Timer(600, p.kill)
        timer.start()
        try:
            while chunk := p.stdout.read(1 << 20):
                digest.update(chunk)
                lines += chunk.count(b"\n")
            p.wait()
        finally:
            timer.cancel()
            reader.join()
    return p.returncode, Output(digest.hexdigest(), lines), err[0] if err else b""


def main():
    find, index, corpus, work = sys.argv[1:5]
    queries = int(sys.argv[5]) if len(sys.argv) > 5 else 320
    # Each query scans the whole corpus: on a machine of few cores the same test draws fewer, to end in its time.
    queries = max(queries // 4, queries * min(os.cpu_count() or 2, 8) // 8)
    manifest = os.path.join(corpus, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        print("no corpus at", corpus)
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    db = os.path.join(work, "index.sqlite")
    built = subprocess.run([index, "update", "-q", "--db", db, "-r", corpus], capture_output=True, timeout=900)
    if built.returncode not in (0, 2):
        print("tavrin-index update failed:", built.stderr.decode(errors="replace"))
        return 1

    english = dict(os.environ, LC_ALL="C.UTF-8")  # the summaries below are read in English
    status = subprocess.run([index, "status", "--db", db], capture_output=True, timeout=60, env=english).stdout.decode()
    stored = int(next(line for line in status.splitlines() if line.startswith("workbooks:")).split()[1])

    rng = random.Random(SEED)
    with open(manifest, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    sound = [r[0] for r in rows if len(r) >= 10 and not r[8] and not r[9]]
    cells = []
    for path in rng.sample(sound, min(80, len(sound))):
        cells += cells_of(find, os.path.join(corpus, path))
    if not cells:
        print("no cells drawn")
        return 1
    cases = [query(rng, i, cells) for i in range(queries)]

    def compare(args):
        plain = run([find, "-q", "-r"] + args[:-1] + [args[-1], corpus])
        indexed = run([find, "-q", "-r", "--index=" + db] + args[:-1] + [args[-1], corpus])
        return args, plain, indexed

    failures = 0
    hits = 0
    workers = min(6, os.cpu_count() or 2)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for args, plain, indexed in pool.map(compare, cases):
            hits += plain[1].lines
            if plain != indexed:
                # A workbook that did not fit in the memory left (other programs' load) is told as out of memory
                # by whichever run met the shortage: a difference counts when it is there again, the pair run
                # alone.
                print("different once, run again alone:", args)
                args, plain, indexed = compare(args)
            if plain != indexed:
                failures += 1
                print("DIFFERENT:", args, "exit", plain[0], indexed[0], "lines", plain[1].lines,
                      indexed[1].lines)
                if plain[2] != indexed[2]:
                    print("  stderr:", plain[2][:300], "|", indexed[2][:300])
    # The searches found every file as it was indexed: every entry is still up to date. (A workbook that did not
    # fit in the memory left when the index was built is not stored, and is read by each search and then.)
    again = subprocess.run([index, "update", "--db", db, "-r", corpus], capture_output=True, timeout=900, env=english)
    summary = again.stdout.decode().strip()
    print(summary)
    if int(summary.split()[0]) < stored:
        print("entries went stale during the searches:", stored, "were indexed")
        failures += 1
    print(len(cases), "queries,", hits, "hits,", failures, "different")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
