#!/usr/bin/env python3
"""Files that are no workbook by their type (a FIFO, a device) or by their ends (just under 2 GiB of junk): refused
with their reason, without blocking, and without reading the file into memory.

  odd_files_test.py TAVRIN_FIND FIXTURES_DIR OUT
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_odd_files  # noqa: E402
from find_driver import run_find  # noqa: E402

FIND, FIXTURES, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
WORKBOOK = os.path.join(FIXTURES, "cells", "xlsx_openpyxl_basic", "input.xlsx")
KEYWORD = "ASCII"
# Far below the 2 GiB the junk files would take if they were read; far above what the program needs (sanitizers
# included).
MEMORY_KB = 512 * 1024


class Special(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([sys.executable, make_odd_files.__file__, OUT], check=True)

    def test_what_is_no_regular_file_is_refused_unopened(self):
        for name in ("pipe.xlsx", "zero.xlsx"):
            path = os.path.join(OUT, name)
            for args in (["--cells", path], [KEYWORD, path], [KEYWORD, path, WORKBOOK]):
                with self.subTest(args=args):
                    run = run_find(FIND, args, timeout=20)
                    self.assertEqual(run.code, 2, run.err)
                    self.assertIn(f"{name}: not a file", run.err)
                    # The workbook beside it is still searched.
                    self.assertEqual(run.out.count(b"ASCII text"), 1 if WORKBOOK in args else 0)

    def test_junk_is_refused_by_its_first_or_last_bytes(self):
        cases = [("zeros.xlsx", "not a workbook"), ("headonly.xlsx", "damaged ZIP archive: Not a zip archive")]
        for name, reason in cases + list(make_odd_files.JUNK_REASONS.items()):
            path = os.path.join(OUT, name)
            for args in (["--cells", path], [KEYWORD, path], [KEYWORD, path, WORKBOOK]):
                with self.subTest(args=args):
                    run = run_find(FIND, args, timeout=20)
                    self.assertEqual(run.code, 2, run.err)
                    self.assertIn(f"{name}: {reason}", run.err)
                    self.assertLess(run.peak_kb, MEMORY_KB)

    def test_a_sound_compound_file_with_junk_appended_is_read_without_it(self):
        run = run_find(FIND, ["--cells", os.path.join(OUT, "compound_junk_appended.xls")], timeout=20)
        self.assertEqual(run.code, 0, run.err)
        self.assertEqual(run.out.decode("utf-8").split("\n")[0], "Sheet1\tA1\tkept")
        self.assertLess(run.peak_kb, MEMORY_KB)

    def test_a_small_file_cut_short_gets_the_same_reason(self):
        # Read whole, it is refused by the ZIP or compound file reader itself: the large one's reason must be the
        # same.
        cases = [("headonly.xlsx", "damaged ZIP archive: Not a zip archive")]
        cases += [(n, r) for n, r in make_odd_files.JUNK_REASONS.items() if n.startswith("compound_")]
        for name, reason in cases:
            with self.subTest(name=name):
                small = os.path.join(OUT, "cut_" + name)
                with open(os.path.join(OUT, name), "rb") as f, open(small, "wb") as g:
                    g.write(f.read(100_000))
                run = run_find(FIND, ["--cells", small])
                self.assertEqual(run.code, 2)
                self.assertIn(f"cut_{name}: {reason}", run.err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
