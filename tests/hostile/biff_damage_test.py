#!/usr/bin/env python3
"""A workbook stream whose sheet is not where the workbook says, or is cut short, is a damaged file: the cells that
could be read are listed and searched, the user is told of the damage, and the status says an error (2), also when
the cells that could be read hold hits. Its sound twin reads without a word.

  biff_damage_test.py TAVRIN_FIND OUT
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_biff_damage  # noqa: E402
from limited_run import hit_cells, run_find  # noqa: E402

FIND, OUT = sys.argv[1], sys.argv[2]
KEPT = {"Sheet1\tA1": "kept", "Sheet1\tB1": "1.5"}
NOT_THERE = "the workbook stream is damaged: a sheet is not where the workbook says: Sheet2"
# file: (the cells it reads as, the damage it is told of)
CASES = {
    "sound.xls": ({**KEPT, "Sheet2\tA1": "later"}, None),
    "boundsheet_out_of_range.xls": (KEPT, NOT_THERE),
    "minifat_loop.xls": (KEPT, NOT_THERE),
    "cut_short.xls": ({**KEPT, "Sheet2\tA1": "before the cut"},
                      "the workbook stream is damaged: a sheet is cut short: Sheet2"),
}
LISTED = "damaged; only the cells that could be read are listed: "
SEARCHED = "damaged; only the cells that could be read were searched: "


class BiffDamage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([sys.executable, make_biff_damage.__file__, OUT], check=True)

    def test_the_cells_that_could_be_read_are_listed_and_the_damage_told(self):
        for name, (cells, damage) in CASES.items():
            path = os.path.join(OUT, name)
            with self.subTest(file=name):
                run = run_find(FIND, ["--cells", path])
                self.assertEqual(dict(line.rsplit("\t", 1) for line in run.out.splitlines()), cells)
                if damage:
                    self.assertEqual(run.err, f"tavrin-find: {path}: {LISTED}{damage}\n")
                    self.assertEqual(run.code, 2)
                else:
                    self.assertEqual((run.code, run.err), (0, ""))

    def test_the_cells_that_could_be_read_are_searched_and_the_damage_told(self):
        for name, (_, damage) in CASES.items():
            path = os.path.join(OUT, name)
            with self.subTest(file=name):
                run = run_find(FIND, ["kept", path])
                self.assertEqual(hit_cells(run.out), ["Sheet1\tA1"])
                if damage:
                    self.assertEqual(run.err, f"tavrin-find: {path}: {SEARCHED}{damage}\n")
                    self.assertEqual(run.code, 2)
                else:
                    self.assertEqual((run.code, run.err), (0, ""))

    def test_a_folder_is_searched_past_its_damaged_files_each_named_once(self):
        run = run_find(FIND, ["kept", OUT])
        self.assertEqual(sorted(hit_cells(run.out)), ["Sheet1\tA1"] * len(CASES))
        damaged = [n for n, (_, d) in CASES.items() if d]
        self.assertEqual(sorted(line.split(": ")[1] for line in run.err.splitlines()),
                         sorted(os.path.join(OUT, n) for n in damaged))
        self.assertEqual(run.code, 2)

    def test_the_damage_is_told_in_japanese(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env["LANG"] = "ja_JP.UTF-8"
        path = os.path.join(OUT, "cut_short.xls")
        run = run_find(FIND, ["kept", path], env=env)
        self.assertEqual(run.err, f"tavrin-find: {path}: ブックが壊れています。読めたセルだけを検索しました: "
                                  "ブックのストリームが壊れています: シートが途中で切れています: Sheet2\n")
        self.assertEqual(run.code, 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
