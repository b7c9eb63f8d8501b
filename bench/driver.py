#!/usr/bin/python3
"""Times tavrin-find, the lower bound and the peer tools on the benchmark
corpus, checks the hits each one found, and prints a Markdown table.

run.sh builds the programs and the corpus and then calls this; it can also be
run on its own:  driver.py --corpus DIR [--tavrin-find EXE] [--lowerbound EXE]

Every run goes through /usr/bin/time -v for CPU time and peak memory. A
tool's time is the best of up to --runs runs; once a tool has spent more than
--budget seconds no further runs are made, so slow peers run once. Files are
in the page cache for every timed run (the lower bound goes first and reads
them all), so the table compares work, not disk speed.
"""
import argparse
import datetime
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "peers")
PYTHON = "/usr/bin/python3"   # the interpreter Debian's python3-* modules belong to


class Tool:
    def __init__(self, name, argv, needs=(), kind="count", note=""):
        self.name, self.argv, self.needs, self.kind, self.note = name, argv, needs, kind, note

    def missing(self):
        """What is not installed, or None when the tool can run."""
        for need in self.needs:
            if not need:
                return "not built"
            if need.startswith("py:"):
                probe = subprocess.run([PYTHON, "-c", "import " + need[3:]], capture_output=True)
                if probe.returncode != 0:
                    return need[3:]
            elif os.sep in need:
                if not os.access(need, os.X_OK):
                    return need
            elif shutil.which(need) is None:
                return need
        return None


class Result:
    def __init__(self):
        self.seconds = self.cpu = self.peak_mb = None
        self.hits = ""       # "found/expected" text, or why there is none
        self.ok = False      # the hits were checked and are right
        self.runs = 0
        self.error = ""


# The corpora: name, path inside the corpus folder, what it is, and whether the peers run on it (they take minutes
# on the large and the many-file shapes and would tell nothing new there).
CORPORA = [
    ("A", "a", "200 workbooks, half .xls and half .xlsx, 3 sheets of 200 x 10", True),
    ("B", "b/big.xlsx", "one .xlsx, one sheet of 200,000 x 20", True),
    ("B4", "b4/big4.xlsx", "one .xlsx, four sheets of 200,000 x 20", False),
    ("C", "c", "5,000 tiny workbooks, half .xls and half .xlsx, one sheet of 10 x 5", False),
    ("D", "d", "1,000 workbooks of corpus A's shape", False),
    ("H", "h/hits.xlsx", "one .xlsx of 100,000 x 10 in which every cell is a hit", False),
    ("S", "s/big.xlsx", "corpus B as LibreOffice saves it, with a shared-string table", False),
]


def load_expected(corpus):
    """{"a": set of (path, sheet, col, row), "b": ...} with paths relative to corpus."""
    by_corpus = {folder.split("/")[0]: set() for _, folder, _, _ in CORPORA}
    with open(os.path.join(corpus, "expected_hits.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            path, sheet, col, row = line.rstrip("\n").split("\t")
            by_corpus[path.split("/", 1)[0]].add((path, sheet, int(col), int(row)))
    return by_corpus


def parse_time_v(path):
    """CPU seconds and peak resident megabytes from a /usr/bin/time -v report."""
    cpu, peak = 0.0, None
    if not os.path.exists(path):
        return None, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            key, _, val = line.strip().rpartition(": ")
            if key in ("User time (seconds)", "System time (seconds)"):
                cpu += float(val)
            elif key == "Maximum resident set size (kbytes)":
                peak = int(val) / 1024
    return cpu, peak


def tavrin_hits(stdout, corpus):
    """The hit lines of tavrin-find as (path, sheet, col, row), path made relative to corpus."""
    root = os.path.realpath(corpus)
    found, bad = set(), 0
    for line in stdout.decode("utf-8", errors="replace").splitlines():
        parts = line.split("\t", 4)
        try:
            rel = os.path.relpath(os.path.realpath(parts[0]), root)
            found.add((rel, parts[1], int(parts[2]), int(parts[3])))
        except (IndexError, ValueError):
            bad += 1
    return found, bad


def judge(tool, proc, expected, corpus, res):
    if tool.kind == "bytes":
        res.ok = proc.returncode == 0
        res.hits = "—" if res.ok else "read error"
        return
    if tool.kind == "tavrin":
        if proc.returncode not in (0, 1):
            res.hits = "exit %d" % proc.returncode
            res.error = proc.stderr.decode("utf-8", "replace").strip()[-300:]
            return
        found, bad = tavrin_hits(proc.stdout, corpus)
        missing, extra = len(expected - found), len(found - expected)
        res.hits = "%d/%d" % (len(found & expected), len(expected))
        if missing or extra or bad:
            res.hits += " (%d missing, %d extra%s)" % (missing, extra, ", %d bad lines" % bad if bad else "")
        res.ok = not (missing or extra or bad)
        return
    if proc.returncode != 0:
        res.hits = "exit %d" % proc.returncode
        res.error = proc.stderr.decode("utf-8", "replace").strip()[-300:]
        return
    try:
        count = int(proc.stdout.split()[-1])
    except (IndexError, ValueError):
        res.hits = "no count"
        return
    res.hits = "%d/%d" % (count, len(expected))
    res.ok = count == len(expected)


def measure(tool, expected, corpus, runs, budget, timeout):
    res = Result()
    why = tool.missing()
    if why:
        res.hits, res.error = "n/a", "not installed: " + why
        return res
    spent = 0.0
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "time.txt")
        for i in range(runs):
            if i > 0 and spent > budget:
                break
            if os.path.exists(report):
                os.remove(report)
            start = time.perf_counter()
            try:
                proc = subprocess.run(["/usr/bin/time", "-v", "-o", report] + tool.argv,
                                      capture_output=True, timeout=timeout)
            except subprocess.TimeoutExpired:
                res.hits, res.error = "timeout", "no result after %d s" % timeout
                return res
            wall = time.perf_counter() - start
            spent += wall
            res.runs += 1
            cpu, peak = parse_time_v(report)
            if i == 0:
                judge(tool, proc, expected, corpus, res)
                if not res.ok and res.hits.startswith(("exit", "no count", "read error")):
                    return res   # a failed run's time means nothing
            if res.seconds is None or wall < res.seconds:
                res.seconds, res.cpu = wall, cpu
            if peak is not None:
                res.peak_mb = max(res.peak_mb or 0, peak)
    return res


def fmt(x, digits=2):
    return "n/a" if x is None else "%.*f" % (digits, x)


def ratio(a, b):
    if a is None or b is None or b <= 0:
        return "n/a"
    r = a / b
    return "%.0f" % r if r >= 10 else "%.2f" % r if r >= 0.1 else "%.3f" % r


THREADS = os.cpu_count() or 1


def tools_for(corpus_name, path, tavrin, lowerbound, peers):
    kw = KEYWORD
    tools = [Tool("lower bound (inflate/read only)", [lowerbound, path], [lowerbound], "bytes",
                  note="one thread"),
             Tool("lower bound, all cores", [lowerbound, "-j", str(THREADS), path], [lowerbound], "bytes",
                  note="%d threads, one workbook each" % THREADS),
             Tool("lower bound, all cores, libdeflate", [lowerbound, "-d", "-j", str(THREADS), path], [lowerbound],
                  "bytes", note="as above, members up to 8 MiB inflated by libdeflate as tavrin-find does"),
             Tool("lower bound, all cores, raw zlib", [lowerbound, "-z", "-j", str(THREADS), path], [lowerbound],
                  "bytes", note="each file read whole in one read, its members inflated by zlib from memory"),
             Tool("tavrin-find", [tavrin, kw, path], [tavrin], "tavrin")]
    if not peers:
        return tools
    if corpus_name == "a":
        tools += [
            Tool("xlsx2csv \\| grep", [os.path.join(PEERS, "xlsx2csv_grep.sh"), kw, path], ["xlsx2csv"],
                 note="reads .xlsx only"),
            Tool("openpyxl + xlrd (Python)", [os.path.join(PEERS, "openpyxl_xlrd.py"), kw, path],
                 ["py:openpyxl", "py:xlrd"]),
            Tool("LibreOffice → csv \\| grep", [os.path.join(PEERS, "libreoffice_grep.sh"), kw, path],
                 ["soffice"], note="one soffice for all files"),
            Tool("ssconvert → csv \\| grep", [os.path.join(PEERS, "ssconvert_grep.sh"), kw, path],
                 ["ssconvert"], note="one ssconvert per file"),
        ]
    else:
        tools.append(Tool("openpyxl (Python)", [os.path.join(PEERS, "openpyxl_xlrd.py"), kw, path],
                          ["py:openpyxl"]))
    return tools


def keyword_of():
    sys.path.insert(0, HERE)
    import make_corpus
    return make_corpus.KEYWORD


KEYWORD = keyword_of()


def describe(corpus):
    def size(p):
        return sum(os.path.getsize(os.path.join(p, n)) for n in os.listdir(p)) / 2**20
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    def inflated(p):
        with zipfile.ZipFile(p) as z:
            return sum(i.file_size for i in z.infolist()) / 2**20
    parts = []
    for name, folder, what, _ in CORPORA:
        p = os.path.join(corpus, folder)
        if not os.path.exists(p):
            continue
        if os.path.isdir(p):
            parts.append("%s: %s, %.0f MB" % (name, what, size(p)))
        else:
            parts.append("%s: %s, %.0f MB (%.0f MB inflated)" % (name, what, os.path.getsize(p) / 2**20,
                                                                  inflated(p)))
    return ("%s, %s, %d CPUs. Keyword \"%s\". Corpus %s."
            % (datetime.date.today().isoformat(), cpu, os.cpu_count() or 0, KEYWORD, "; ".join(parts)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--corpus", default=os.path.join(HERE, "corpus"))
    ap.add_argument("--tavrin-find", default="")
    ap.add_argument("--lowerbound", default="")
    ap.add_argument("--runs", type=int, default=3, help="best of this many runs on corpus A")
    ap.add_argument("--runs-b", type=int, default=2, help="best of this many runs on corpus B")
    ap.add_argument("--budget", type=float, default=30, help="seconds after which a tool is not run again")
    ap.add_argument("--timeout", type=float, default=900, help="seconds after which one run is given up")
    ap.add_argument("--only", help="measure only these corpora, comma-separated (a,b,b4,c,d,h)")
    ap.add_argument("--out", help="also write the table to this file")
    ap.add_argument("--no-peers", action="store_true", help="only tavrin-find and the lower bounds")
    opts = ap.parse_args()

    expected = load_expected(opts.corpus)
    lines = [describe(opts.corpus), "",
             "| corpus | tool | seconds | CPU s | peak MB | hits found / expected | × tavrin-find | × lower bound"
             " | × lower bound, all cores | × all cores, libdeflate | note |",
             "|---|---|---:|---:|---:|---|---:|---:|---:|---:|---|"]
    problems = []
    only = set(opts.only.lower().split(",")) if opts.only else None
    for name, folder, _, peers in CORPORA:
        if only and name.lower() not in only:
            continue
        path = os.path.join(opts.corpus, folder)
        if not os.path.exists(path):
            continue
        runs = opts.runs if name in ("A", "C", "D") else opts.runs_b
        results = []
        for tool in tools_for(name.lower(), path, opts.tavrin_find, opts.lowerbound, peers and not opts.no_peers):
            print("corpus %s: %s ..." % (name, tool.name.replace("\\", "")), file=sys.stderr, flush=True)
            res = measure(tool, expected[folder.split("/")[0]], opts.corpus, runs, opts.budget, opts.timeout)
            print("  %s s, %s" % (fmt(res.seconds), res.hits), file=sys.stderr, flush=True)
            results.append((tool, res))
            if res.error:
                problems.append("%s on corpus %s: %s" % (tool.name.replace("\\", ""), name, res.error))
        base = results[0][1].seconds if results[0][1].ok else None
        base_all = results[1][1].seconds if results[1][1].ok else None
        base_deflate = results[2][1].seconds if results[2][1].ok else None
        # Ratios only against a run whose hits were right: a fast wrong answer is no yardstick.
        found = [res for tool, res in results if tool.kind == "tavrin"]
        tavrin = found[0].seconds if found and found[0].ok else None
        for tool, res in results:
            note = tool.note
            if res.runs > 1:
                note = (note + "; " if note else "") + "best of %d" % res.runs
            lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                name, tool.name, fmt(res.seconds), fmt(res.cpu), fmt(res.peak_mb, 0), res.hits,
                ratio(res.seconds, tavrin), ratio(res.seconds, base), ratio(res.seconds, base_all),
                ratio(res.seconds, base_deflate), note))
    if problems:
        lines += ["", "Problems:", ""] + ["- " + p.replace("\n", " ") for p in problems]
    table = "\n".join(lines) + "\n"
    sys.stdout.write(table)
    if opts.out:
        os.makedirs(os.path.dirname(os.path.abspath(opts.out)), exist_ok=True)
        with open(opts.out, "w", encoding="utf-8") as f:
            f.write(table)


if __name__ == "__main__":
    main()
