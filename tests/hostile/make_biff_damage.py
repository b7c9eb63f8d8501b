#!/usr/bin/env python3
"""Writes .xls files whose workbook stream is damaged where no reader can mend it, and their sound twin.

Usage: make_biff_damage.py OUT

  sound.xls                   two sheets, each where the workbook says (the control)
  boundsheet_out_of_range.xls Sheet2's BOUNDSHEET points past the stream's end and no substream is left for it
  minifat_loop.xls            the stream lives in the mini stream, whose chain loops back to its first sector after
                              Sheet1: Sheet2 cannot be reached
  cut_short.xls               the stream ends inside Sheet2, in the middle of a record, before its EOF

In each, Sheet1 holds "kept" (A1) and 1.5 (B1), which must still be found; Sheet2 holds "later" (A1) where it can
be read, and "before the cut" (A1) in cut_short.xls.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from biff_files import compound_file, label, number, record, workbook_stream  # noqa: E402
import struct  # noqa: E402

SHEET1 = label(0, 0, "kept") + number(0, 1, struct.pack("<d", 1.5))
SHEET2 = label(0, 0, "later")
# An unknown record between the substreams, as writers leave padding: it puts Sheet2 past a 64-byte boundary from
# Sheet1's end, where the mini stream's loop can cut.
PADDING = record(0x7FFF, b"\0" * 60)


def write(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def main(out):
    os.makedirs(out, exist_ok=True)
    stream, _ = workbook_stream([("Sheet1", SHEET1, True), ("Sheet2", SHEET2, True)])
    write(out, "sound.xls", compound_file(stream))

    stream, _ = workbook_stream([("Sheet1", SHEET1, True), ("Sheet2", None, True)], told={1: 0x7FFFFFF0})
    write(out, "boundsheet_out_of_range.xls", compound_file(stream))

    stream, starts = workbook_stream([("Sheet1", SHEET1, True), ("Sheet2", SHEET2, True)], between=PADDING)
    sheet1_end = starts[1] - len(PADDING)
    last_kept = (sheet1_end + 63) // 64 - 1  # the mini sector that holds Sheet1's EOF
    assert (last_kept + 1) * 64 <= starts[1] and len(stream) < 4096
    write(out, "minifat_loop.xls", compound_file(stream, mini_loop_after=last_kept))

    cut = label(0, 0, "before the cut") + label(1, 0, "after the cut")
    stream, _ = workbook_stream([("Sheet1", SHEET1, True), ("Sheet2", cut, False)])
    write(out, "cut_short.xls", compound_file(stream[:-5]))


if __name__ == "__main__":
    main(sys.argv[1])
