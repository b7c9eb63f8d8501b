#!/usr/bin/env python3
"""A number cell that holds NaN or an infinity reads as the error #NUM! in every reader: its value's text is
"Error 2036", it shows "#NUM!" and the find matches what it shows, as for any error cell; no other cell changes.

  nan_cells_test.py TAVRIN_FIND FIXTURES_DIR OUT
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_nan_cells  # noqa: E402
from limited_run import hit_cells, run_find  # noqa: E402

FIND, FIXTURES, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
ERROR = "Error 2036"  # the value's text, which a hit's text is
SHOWN = "#NUM!"  # what the cell shows and the find matches
# Each patched file and the fixture it was made from (nan.xls has none: it is written from scratch).
SOURCES = {
    "nan.xlsx": "xlsx_openpyxl_basic/input.xlsx",
    "nan.xlsb": "xlsb_values_corpus/input.xlsb",
    "nan.ods": "ods_basic/input.ods",
    "nan.xml": "xml2003_basic/input.xls",
}


def dump(path, *mode):
    run = run_find(FIND, ["--cells", *mode, path])
    assert run.code == 0, f"{path}: {run.code} {run.err}"
    return dict(line.rsplit("\t", 1) for line in run.out.splitlines())


class NanCells(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([sys.executable, make_nan_cells.__file__, FIXTURES, OUT], check=True)

    def test_the_value_and_the_shown_text_are_the_error_and_nothing_else_changes(self):
        for name, cells in make_nan_cells.CELLS.items():
            path = os.path.join(OUT, name)
            for mode in ((), ("--shown",)):
                with self.subTest(file=name, mode=mode):
                    read = dump(path, *mode)
                    want = SHOWN if mode else ERROR
                    self.assertEqual({c: read.get(c) for c in cells}, {c: want for c in cells})
                    if name in SOURCES:
                        before = dump(os.path.join(FIXTURES, "cells", SOURCES[name]), *mode)
                        self.assertEqual({c: t for c, t in read.items() if c not in cells},
                                         {c: t for c, t in before.items() if c not in cells})
                        self.assertEqual(read.keys(), before.keys())

    def test_the_find_matches_what_the_cell_shows(self):
        for name, cells in make_nan_cells.CELLS.items():
            path = os.path.join(OUT, name)
            with self.subTest(file=name):
                # With the cells that held #NUM! in the writer's file already.
                before = dump(os.path.join(FIXTURES, "cells", SOURCES[name])) if name in SOURCES else {}
                expected = cells + [c for c, t in before.items() if t == ERROR]
                run = run_find(FIND, ["--exact", SHOWN, path])
                self.assertEqual(run.code, 0, run.err)
                self.assertEqual(sorted(hit_cells(run.out)), sorted(expected))
                self.assertTrue(all(line.endswith("\t" + ERROR) for line in run.out.splitlines()))
                # A cell that holds the text "NaN" is text and is found as such; no number cell shows it.
                run = run_find(FIND, ["NaN", path])
                self.assertEqual(hit_cells(run.out), ["Sheet1\tG1"] if name == "nan.xls" else [])
                self.assertEqual(run.code, 0 if name == "nan.xls" else 1, run.err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
