#!/usr/bin/env python3
"""File and folder names that are not UTF-8, listed, searched and named directly: never an abort, the bytes kept
to the open, the names shown with U+FFFD.

  names_test.py TAVRIN_FIND FIXTURES_DIR OUT
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_names  # noqa: E402
from find_driver import run_find  # noqa: E402

FIND, FIXTURES, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
WORKBOOK = os.path.join(FIXTURES, "cells", "xlsx_openpyxl_basic", "input.xlsx")
NAMES = os.path.join(os.fsencode(OUT), b"names")
KEYWORD = "ASCII"  # one cell of the workbook holds it


def shown(name):
    """A name as the program writes it: each byte that is not UTF-8 as U+FFFD."""
    return name.decode("utf-8", "surrogateescape").encode("utf-8", "surrogateescape").decode("utf-8", "replace")


class Names(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([sys.executable, make_names.__file__, WORKBOOK, OUT], check=True)

    def hit_files(self, run):
        text = run.out.decode("utf-8")  # also checks that what is written is UTF-8
        return sorted(os.path.basename(line.split("\t")[0]) for line in text.splitlines())

    def test_a_folder_lists_and_searches_every_workbook_whatever_its_name(self):
        top = [shown(n) for n in (make_names.BAD_FILE, make_names.SJIS_FILE, make_names.GOOD_FILE)]
        inner = [shown(make_names.INNER_FILE)]
        for args, files in (([], top), (["-r"], top + inner)):
            with self.subTest(args=args):
                run = run_find(FIND, args + [KEYWORD, NAMES])
                self.assertEqual(run.code, 0, run.err)
                self.assertEqual(run.err, "")
                self.assertEqual(self.hit_files(run), sorted(files))

    def test_a_name_given_directly_is_opened_by_its_bytes(self):
        good = run_find(FIND, ["--cells", os.path.join(NAMES, make_names.GOOD_FILE)])
        self.assertEqual(good.code, 0, good.err)
        for path in (os.path.join(NAMES, make_names.BAD_FILE), os.path.join(NAMES, make_names.SJIS_FILE),
                     os.path.join(NAMES, make_names.BAD_FOLDER, make_names.INNER_FILE)):
            with self.subTest(path=path):
                dump = run_find(FIND, ["--cells", path])
                self.assertEqual((dump.code, dump.err, dump.out), (0, "", good.out))
                search = run_find(FIND, [KEYWORD, path])
                self.assertEqual(search.code, 0, search.err)
                self.assertEqual(self.hit_files(search), [shown(os.path.basename(path))])

    def test_a_folder_given_directly_is_listed_by_its_bytes(self):
        run = run_find(FIND, [KEYWORD, os.path.join(NAMES, make_names.BAD_FOLDER)])
        self.assertEqual(run.code, 0, run.err)
        self.assertEqual(self.hit_files(run), [shown(make_names.INNER_FILE)])

    def test_a_missing_name_says_so_with_the_name_shown(self):
        missing = os.path.join(NAMES, b"gone\xff.xlsx")
        run = run_find(FIND, [KEYWORD, missing])
        self.assertEqual(run.code, 2)
        self.assertIn("gone\ufffd.xlsx: no such file", run.err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
