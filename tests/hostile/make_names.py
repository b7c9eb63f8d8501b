#!/usr/bin/env python3
"""Writes the hostile names into OUT: file and folder names that are not UTF-8 beside ordinary ones, each workbook
a copy of WORKBOOK (a fixture made by a third-party writer), and a tree nested deeper than a path may be long.

  make_names.py WORKBOOK OUT
"""
import os
import shutil
import sys

# Names as bytes: on Linux a name is any bytes but "/" and NUL.
BAD_FILE = b"bad\xff.xlsx"            # Latin-1's y-diaeresis, never UTF-8
SJIS_FILE = b"\x92\xa0\x95\x5b.xlsx"  # a name saved by a Shift_JIS system
TEXT_FILE = b"n\xfe.txt"              # not a workbook, beside them
BAD_FOLDER = b"sub\xe3\x81"           # a UTF-8 sequence cut short
INNER_FILE = b"in\xc0.xlsx"
GOOD_FILE = b"good.xlsx"

# Deeper than PATH_MAX (4096 bytes): listing the innermost folders fails with ENAMETOOLONG, a system error that a
# test can raise even as root.
DEEP_LEVELS, DEEP_NAME = 20, b"d" * 250


def make_deep(top):
    os.makedirs(top, exist_ok=True)
    fd = os.open(top, os.O_RDONLY)
    try:
        for _ in range(DEEP_LEVELS):
            try:
                os.mkdir(DEEP_NAME, dir_fd=fd)
            except FileExistsError:
                pass
            inner = os.open(DEEP_NAME, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = inner
    finally:
        os.close(fd)


def main():
    workbook, out = sys.argv[1], os.fsencode(sys.argv[2])
    names = os.path.join(out, b"names")
    shutil.rmtree(names, ignore_errors=True)
    os.makedirs(os.path.join(names, BAD_FOLDER))
    for name in (BAD_FILE, SJIS_FILE, GOOD_FILE):
        shutil.copyfile(workbook, os.path.join(names, name))
    shutil.copyfile(workbook, os.path.join(names, BAD_FOLDER, INNER_FILE))
    with open(os.path.join(names, TEXT_FILE), "wb") as f:
        f.write(b"not a workbook\n")
    make_deep(os.path.join(out, b"deep"))


if __name__ == "__main__":
    main()
