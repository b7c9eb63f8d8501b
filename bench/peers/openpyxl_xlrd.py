#!/usr/bin/python3
"""Peer: the Python loop a user would write: openpyxl in read-only mode for
.xlsx, xlrd for .xls, counting the text cells that contain the keyword.

Usage: openpyxl_xlrd.py KEYWORD PATH...   Prints the number of hits.
A folder stands for the files directly in it whose lower-cased name contains
".xls", as for the search tool.
"""
import os
import sys


def workbooks(paths):
    for p in paths:
        if os.path.isdir(p):
            for name in sorted(os.listdir(p)):
                full = os.path.join(p, name)
                if ".xls" in name.lower() and os.path.isfile(full):
                    yield full
        else:
            yield p


def count_xlsx(path, keyword):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    hits = 0
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            for v in row:
                if isinstance(v, str) and keyword in v:
                    hits += 1
    wb.close()
    return hits


def count_xls(path, keyword):
    import xlrd
    book = xlrd.open_workbook(path, on_demand=True)
    hits = 0
    for i in range(book.nsheets):
        sheet = book.sheet_by_index(i)
        for r in range(sheet.nrows):
            for v in sheet.row_values(r):
                if isinstance(v, str) and keyword in v:
                    hits += 1
        book.unload_sheet(i)
    return hits


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    keyword, paths = sys.argv[1], sys.argv[2:]
    total = 0
    for path in workbooks(paths):
        count = count_xlsx if path.lower().endswith((".xlsx", ".xlsm")) else count_xls
        total += count(path, keyword)
    print(total)


if __name__ == "__main__":
    main()
