#!/usr/bin/env python3
"""Writes into OUT the files that are no workbook by their type or their ends, under workbooks' names: a FIFO and
a link to a device (opening either could block or act on it), and files of just under 2 GiB that their first or
last bytes already refuse: each starts as a workbook format does (a ZIP, a compound file, a bare BIFF stream, HTML,
XML) and is zeros after that. A compound file is told by its header and the few sectors its header names, read by
position. The large files are sparse: they take no disk and are written at once.

  make_odd_files.py OUT
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from biff_files import bof, compound_file, label, record, workbook_stream  # noqa: E402

JUST_UNDER_2_GIB = (2 << 30) - 4096


def sparse(path, head, size, tail=b""):
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(size - len(tail))
        f.seek(0, os.SEEK_END)
        f.write(tail)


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
    for name, head in JUNK_HEADS.items():
        sparse(os.path.join(out, name), head, JUST_UNDER_2_GIB)
    sparse(os.path.join(out, "compound_junk_appended.xls"), SOUND_COMPOUND, JUST_UNDER_2_GIB)
    # XML whose last bytes are text, but not the end of a document: cut short inside a cell.
    sparse(os.path.join(out, "xml_cut_short.xml"), JUNK_HEADS["xml_zeros.xml"], JUST_UNDER_2_GIB,
           b"<Row><Cell><Data>" + b"a" * 4096)


# A sound .xls of one cell ("kept" in A1) with zeros appended up to the size: its FAT links none of them, so only its
# first sectors are read, and it reads as it is.
SOUND_COMPOUND = compound_file(workbook_stream([("Sheet1", label(0, 0, "kept"), True)])[0])

# Files named for what their first bytes are, then zeros; the reason each is refused with, as tavrin-find prints it.
# The compound files' reasons are their reader's own, which a small file of the same first bytes gets too.
# A stream of 8 KiB lives in the regular sectors, as a large workbook's does.
STREAM = bof(0x0005) + record(0x000A)
JUNK_HEADS = {
    "compound_magic.xls": b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1",
    "compound_header.xls": compound_file(STREAM.ljust(8192, b"\0"))[:512],
    "compound_no_workbook.xls": compound_file(STREAM.ljust(8192, b"\0"), name="Other"),
    "compound_stream_junk.xls": compound_file(b"\0" * 8192),
    "biff_zeros.xls": bof(0x0010),
    "html_zeros.xls": b"<html><body><table><tr><td>ASCII</td></tr></table>",
    "xml_zeros.xml": b'<?xml version="1.0"?>\n<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet">',
}
JUNK_REASONS = {
    "compound_magic.xls": "not a workbook: the compound file is damaged",
    "compound_header.xls": "not a workbook: the compound file is damaged",
    "compound_no_workbook.xls": "not a workbook: the compound file holds no Workbook or Book stream",
    "compound_stream_junk.xls": "not a workbook: the workbook stream has no BOF record",
    "biff_zeros.xls": "the BIFF stream is damaged: it does not end with an EOF record",
    "html_zeros.xls": "damaged HTML: the file ends in binary data",
    "xml_zeros.xml": "malformed XML: not well-formed (invalid token)",
    "xml_cut_short.xml": "malformed XML: the file does not end with the end of its document",
}


if __name__ == "__main__":
    main()
