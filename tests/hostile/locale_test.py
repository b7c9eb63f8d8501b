#!/usr/bin/env python3
"""The system's own reason in a Japanese message: once only the message category was set, and the C library gave
its Japanese text as question marks ("フォルダを読めません: ????????"). The reason here is a folder nested deeper
than a path may be long, which even root cannot list.

  locale_test.py TAVRIN_FIND FIXTURES_DIR OUT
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
PREFIX = "フォルダを読めません: "
LIBC_JAPANESE = "/usr/share/locale/ja/LC_MESSAGES/libc.mo"


def have_locale(name):
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return name.lower().replace("utf-8", "utf8") in listed


class JapaneseSystemText(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([sys.executable, make_names.__file__, WORKBOOK, OUT], check=True)

    def reason(self, lang):
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES", "LANGUAGE")}
        env["LANG"] = lang
        run = run_find(FIND, ["-r", "x", os.path.join(OUT, "deep")], env=env)
        self.assertEqual(run.code, 2, run.err)
        lines = [line for line in run.err.splitlines() if PREFIX in line]
        self.assertTrue(lines, run.err)
        return lines[0].split(PREFIX, 1)[1]

    def check_japanese(self, reason):
        self.assertNotIn("?", reason)
        self.assertTrue(any(ord(c) > 0x3000 for c in reason), reason)

    def test_under_the_japanese_locale(self):
        if not have_locale("ja_JP.UTF-8"):
            self.skipTest("the ja_JP.UTF-8 locale is not installed (scripts/setup-deps.sh makes it)")
        self.check_japanese(self.reason("ja_JP.UTF-8"))

    def test_under_a_japanese_locale_the_system_lacks(self):
        # Japanese is still asked for: the messages fall back to C.UTF-8, and the system's text with them.
        self.check_japanese(self.reason("ja_JP.UTF-8@tavrin-absent"))


if __name__ == "__main__":
    if not os.path.exists(LIBC_JAPANESE):
        print(f"skipped: the C library's Japanese messages ({LIBC_JAPANESE}, Debian's libc-l10n) are not installed")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
