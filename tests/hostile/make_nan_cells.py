#!/usr/bin/env python3
"""Writes workbooks whose number cells hold NaN or an infinity, one per reader.

Usage: make_nan_cells.py FIXTURES OUT

The packaged and XML ones are the fixtures of third-party writers (FIXTURES is tests/fixtures) with some numbers
changed to "nan", "INF" and the like, as a writer that does not check its doubles puts them; the .xls is written
from scratch (biff_files.py) with the three records a number lives in (NUMBER, RK, a FORMULA's cached result),
and the .xlsb's records are patched in place. CELLS names, for each file, the cells changed: every one of them must
read as the error #NUM!, whatever number format it has.
"""
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from biff_files import INF, NAN, NEG_INF, compound_file, formula, label, number, rk, workbook_stream  # noqa: E402

# The cells each file holds a NaN or an infinity in, as "SHEET<TAB>REF".
CELLS = {
    "nan.xls": ["Sheet1\tA1", "Sheet1\tB1", "Sheet1\tC1", "Sheet1\tD1", "Sheet1\tE1"],
    "nan.xlsx": ["Basic\tA2", "Basic\tB2", "Basic\tC2"],
    "nan.xlsb": ["Sheet1\tA1", "Sheet1\tF1", "Sheet1\tA2", "Sheet1\tC2"],
    "nan.ods": ["ODS\tA3", "ODS\tB3", "ODS\tC3", "ODS\tA6"],
    "nan.xml": ["Basic\tA2", "Basic\tB2", "Basic\tC2"],
}


def patched_zip(source, target, member, change):
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w") as zout:
        for info in zin.infolist():
            data = zin.read(info)
            if info.filename == member:
                data = change(data)
            zout.writestr(info, data)


def replace_once(data, old, new):
    assert old in data, old
    return data.replace(old, new, 1)


def xls(out):
    cells = (number(0, 0, NAN) + rk(0, 1, 0x7FF80000) + formula(0, 2, NAN) + number(0, 3, INF) +
             number(0, 4, NEG_INF) + number(0, 5, struct.pack("<d", 1.5)) + label(0, 6, "NaN"))
    stream, _ = workbook_stream([("Sheet1", cells, True)])
    with open(os.path.join(out, "nan.xls"), "wb") as f:
        f.write(compound_file(stream))


def records(data):
    """The BIFF12 records of a part: (type, body start, body end)."""
    i = 0
    while i < len(data):
        def varint(at, most):
            value = shift = 0
            for _ in range(most):
                b = data[at]
                at += 1
                value |= (b & 0x7F) << shift
                shift += 7
                if not b & 0x80:
                    break
            return value, at
        rtype, i = varint(i, 2)
        size, i = varint(i, 4)
        yield rtype, i, i + size
        i += size


def xlsb_sheet(data):
    # Row 1: A1 an RK (1), F1 a BrtCellReal shown as a date; row 2: A2 an RK (2), C2 a formula's cached number.
    data = bytearray(data)
    row = -1
    for rtype, start, end in records(bytes(data)):
        if rtype == 0x00:  # BrtRowHdr
            row = struct.unpack_from("<I", data, start)[0]
            continue
        column = struct.unpack_from("<I", data, start)[0] if end - start >= 4 else -1
        if (row, column, rtype) == (0, 0, 0x02):
            struct.pack_into("<I", data, start + 8, 0x7FF80000)  # RK's NaN
        elif (row, column, rtype) == (0, 5, 0x05):
            data[start + 8:start + 16] = NAN
        elif (row, column, rtype) == (1, 0, 0x02):
            struct.pack_into("<I", data, start + 8, 0x7FF00000)  # RK's infinity
        elif (row, column, rtype) == (1, 2, 0x09):
            data[start + 8:start + 16] = NAN
    return bytes(data)


def main(fixtures, out):
    os.makedirs(out, exist_ok=True)
    cells = os.path.join(fixtures, "cells")
    xls(out)
    patched_zip(os.path.join(cells, "xlsx_openpyxl_basic", "input.xlsx"), os.path.join(out, "nan.xlsx"),
                "xl/worksheets/sheet1.xml",
                lambda d: replace_once(replace_once(replace_once(
                    d, b"<v>42</v>", b"<v>nan</v>"), b"<v>-7</v>", b"<v>-inf</v>"), b"<v>1234.5</v>", b"<v>NaN</v>"))
    patched_zip(os.path.join(cells, "xlsb_values_corpus", "input.xlsb"), os.path.join(out, "nan.xlsb"),
                "xl/worksheets/sheet1.bin", xlsb_sheet)
    patched_zip(os.path.join(cells, "ods_basic", "input.ods"), os.path.join(out, "nan.ods"), "content.xml",
                lambda d: replace_once(replace_once(
                    d, b'office:value="7"', b'office:value="NaN"'), b'office:value="1234.5"', b'office:value="-inf"'))
    with open(os.path.join(cells, "xml2003_basic", "input.xls"), "rb") as f:
        xml = f.read()
    for old, new in ((b">42<", b">NaN<"), (b">-7<", b">INF<"), (b">1234.5<", b">nan<")):
        xml = replace_once(xml, b'<Data ss:Type="Number"' + old, b'<Data ss:Type="Number"' + new)
    with open(os.path.join(out, "nan.xml"), "wb") as f:
        f.write(xml)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
