#!/usr/bin/env python3
"""Output that cannot be written (a full disk, a closed stdout): every output of tavrin-find ends with 2 and says
so, the --cells dump of a large workbook included, where a failed write once left nothing for the last flush to
fail on and the run exited 0.

  output_test.py TAVRIN_FIND FIXTURES_DIR
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from find_driver import run_find  # noqa: E402

FIND, FIXTURES = sys.argv[1], sys.argv[2]
# Its dump (85 KB) is larger than any stdout buffer.
LARGE = os.path.join(FIXTURES, "cells", "xls_biff8_sst_continue", "input.xls")
SMALL = os.path.join(FIXTURES, "cells", "xlsx_openpyxl_basic", "input.xlsx")


class Output(unittest.TestCase):
    def test_every_output_that_fails_to_write_ends_with_2_and_a_message(self):
        outputs = (["--cells", LARGE], ["--cells", "--shown", SMALL], ["--cells", "--codes", LARGE], ["e", LARGE],
                   ["--format", "json", "e", LARGE, SMALL], ["--help"], ["--version"])
        with open("/dev/full", "wb") as full:
            for target in (full, "closed"):
                for args in outputs:
                    with self.subTest(args=args, target=getattr(target, "name", target)):
                        run = run_find(FIND, args, stdout=target)
                        self.assertEqual(run.code, 2, run.err)
                        self.assertEqual(run.err.count("tavrin-find: cannot write the output"), 1, run.err)

    def test_the_same_outputs_written_succeed(self):
        for args in (["--cells", LARGE], ["e", LARGE], ["--help"]):
            with self.subTest(args=args):
                run = run_find(FIND, args)
                self.assertEqual((run.code, run.err), (0, ""))
                self.assertTrue(run.out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
