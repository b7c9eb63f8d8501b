#!/usr/bin/python3
"""Compares what tavrin-find --cells reads from .xls files with what python3-xlrd reads, cell by cell.

A developer's tool, not run by CI: python3 compare_xlrd.py TAVRIN_FIND [--all | FILE...]
With --all it takes every BIFF5/BIFF8 file of the corpus MANIFEST that is neither encrypted nor broken.
Prints one line per file that differs (with the first differing lines) and a summary.
"""
import csv
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures", "gen"))
import rules  # noqa: E402
import xlrd  # noqa: E402

CORPUS = os.path.join(HERE, "..", "..", "..", "shared", "corpus")


def xlrd_lines(path):
    book = xlrd.open_workbook(path, formatting_info=False, logfile=open(os.devnull, "w"))
    lines = []
    for sh in book.sheets():
        name = sh.name
        if book.biff_version < 50 and name == "Sheet 1":
            name = "Sheet1"  # xlrd's own name for the one sheet of an Excel 2-4 file; the application says Sheet1
        cells = []
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                t = cell.ctype
                if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if t == xlrd.XL_CELL_TEXT:
                    if cell.value == "":
                        continue
                    text = cell.value
                elif t == xlrd.XL_CELL_NUMBER:
                    text = rules.number_text(cell.value)
                elif t == xlrd.XL_CELL_DATE:
                    text = rules.serial_text(cell.value, book.datemode == 1)
                elif t == xlrd.XL_CELL_BOOLEAN:
                    text = "True" if cell.value else "False"
                else:
                    text = "Error %d" % (2000 + cell.value)
                cells.append("%s\t%s\t%s" % (rules.escape(name), rules.a1(r + 1, c + 1), rules.escape(text)))
        lines.extend(cells)
    return lines


def tavrin_lines(tool, path):
    p = subprocess.run([tool, "--cells", path], capture_output=True, timeout=60)
    if p.returncode != 0:
        raise RuntimeError(p.stderr.decode("utf-8", "replace").strip())
    return p.stdout.decode("utf-8").splitlines()


def corpus_files():
    with open(os.path.join(CORPUS, "MANIFEST.tsv"), encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            if row["subkind"] in ("BIFF5", "BIFF8") and not row["encrypted"] and not row["broken"]:
                yield os.path.join(CORPUS, row["path"])


def main():
    tool = sys.argv[1]
    files = list(corpus_files()) if sys.argv[2:] == ["--all"] else sys.argv[2:]
    same = differ = xlrd_failed = ours_failed = 0
    for path in files:
        try:
            theirs = xlrd_lines(path)
        except Exception as e:  # xlrd gives up on some files that the application opens
            xlrd_failed += 1
            print("XLRD-FAIL\t%s\t%s" % (path, str(e)[:100]))
            continue
        try:
            ours = tavrin_lines(tool, path)
        except Exception as e:
            ours_failed += 1
            print("OURS-FAIL\t%s\t%s" % (path, str(e)[:200]))
            continue
        if sorted(ours) == sorted(theirs):
            same += 1
            continue
        differ += 1
        a, b = set(ours), set(theirs)
        only_ours = sorted(a - b)[:3]
        only_theirs = sorted(b - a)[:3]
        print("DIFF\t%s\tours=%d xlrd=%d\n  ours:  %s\n  xlrd:  %s" % (
            path, len(ours), len(theirs), [s[:120] for s in only_ours], [s[:120] for s in only_theirs]))
    print("same %d, differ %d, xlrd failed %d, ours failed %d" % (same, differ, xlrd_failed, ours_failed))


if __name__ == "__main__":
    main()
