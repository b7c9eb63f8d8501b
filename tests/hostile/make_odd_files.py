#!/usr/bin/env python3
"""Writes into OUT the files that are no workbook by their type or their ends, under workbooks' names: a FIFO and
a link to a device (opening either could block or act on it), and files of just under 2 GiB that their first or
last bytes already refuse. The large files are sparse: they take no disk and are written at once.

  make_odd_files.py OUT
"""
import os
import struct
import sys

JUST_UNDER_2_GIB = (2 << 30) - 4096


def sparse(path, head, size):
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(size)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    os.mkfifo(os.path.join(out, "pipe.xlsx"))
    os.symlink("/dev/zero", os.path.join(out, "zero.xlsx"))
    # Zeros: no format's first bytes.
    sparse(os.path.join(out, "zeros.xlsx"), b"", JUST_UNDER_2_GIB)
    # A ZIP's first local header, then nothing: no end record in the last bytes.
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, 0, 0, 0, 8, 0) + b"xl/a.xml"
    sparse(os.path.join(out, "headonly.xlsx"), local, JUST_UNDER_2_GIB)


if __name__ == "__main__":
    main()
