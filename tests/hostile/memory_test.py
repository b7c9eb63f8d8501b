#!/usr/bin/env python3
"""tavrin-find within an address-space limit (as `prlimit --as` or `ulimit -v` set it) on a folder of large
workbooks: whatever the limit, it never aborts, and each workbook it cannot read for want of memory (or of the
threads whose stacks need it) is named once with that reason, never as damaged; every other one is searched whole.

  memory_test.py TAVRIN_FIND WORKBOOK OUT

WORKBOOK is a large workbook of the corpus (its shared strings and its sheet are read in pieces on several threads);
OUT gets a folder of hard links to it. Which workbooks fit under a limit differs from run to run, as the threads
race: what the test holds to is true of every run.
"""
import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from limited_run import run_find  # noqa: E402

FIND, WORKBOOK, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
COPIES = 12
# Enough copies that, before the threads and the budget were fitted to the limit, most of them were refused at
# 2 GiB: the stacks of a worker per core and of the fetchers, and a malloc arena for each thread, took the room.
MANY_COPIES, ROOMY_MB = 24, 2048
# From plenty down to less than the program needs to start its threads.
LIMITS_MB = (4096, 2048, 1024, 768, 512, 384, 256, 128)
KEYWORD = "zzqqzz no such text"


def folder(name="large", copies=COPIES):
    path = os.path.join(OUT, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for i in range(copies):
        target = os.path.join(path, f"copy{i:02}.xlsx")
        try:
            os.link(WORKBOOK, target)
        except OSError:
            shutil.copyfile(WORKBOOK, target)
    return path


class AddressSpaceLimit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(WORKBOOK):
            raise unittest.SkipTest(f"{WORKBOOK} is not there (the corpus is absent)")
        cls.folder = folder()

    def check(self, run):
        # An abort or a crash ends the process by a signal: a negative code here.
        self.assertIn(run.code, (0, 1, 2), run.err[-2000:])
        named = []
        for line in run.err.splitlines():
            m = re.fullmatch(r"tavrin-find: (.*): out of memory", line) or re.fullmatch(r"tavrin-find: out of memory",
                                                                                       line)
            self.assertIsNotNone(m, f"not a reason of memory: {line!r}")
            named.append(m.group(1) if m.groups() else None)
        self.assertEqual(len(named), len(set(named)), "a workbook named twice")
        if named:
            self.assertEqual(run.code, 2)
        return named

    def test_a_search_within_the_limit_aborts_never_and_names_each_workbook_left_unread(self):
        for mb in LIMITS_MB:
            with self.subTest(limit_mb=mb):
                run = run_find(FIND, [KEYWORD, self.folder], timeout=120, address_space=mb << 20)
                named = self.check(run)
                self.assertEqual(run.out, "")
                if not named:
                    self.assertEqual(run.code, 1)

    def test_within_a_roomy_limit_every_workbook_is_read(self):
        many = folder("many", MANY_COPIES)
        run = run_find(FIND, [KEYWORD, many], timeout=120, address_space=ROOMY_MB << 20)
        self.assertEqual(run.err, "")
        self.assertEqual(run.code, 1)

    def test_a_dump_within_the_limit_is_whole_or_says_it_is_not(self):
        whole = run_find(FIND, ["--cells", WORKBOOK], timeout=120)
        self.assertEqual(whole.code, 0, whole.err)
        for mb in LIMITS_MB:
            with self.subTest(limit_mb=mb):
                run = run_find(FIND, ["--cells", WORKBOOK], timeout=120, address_space=mb << 20)
                if self.check(run):
                    self.assertEqual(run.out, "")
                else:
                    self.assertEqual(run.out, whole.out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
