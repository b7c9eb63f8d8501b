#!/usr/bin/env python3
"""Writes the crafted packages that the package bomb tests read, into the folder given, at test time.

Usage: make_package_bombs.py OUT

Each is a few hundred kilobytes on disk that inflates, or is read, far beyond what its size suggests; written here
rather than committed, since some inflate to tens of megabytes. The ZIP is put together by hand where the package
lies: members that share one member's data, or a directory that understates a size.
"""
import io
import os
import struct
import sys
import zlib

CT = (b'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
      b'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships'
      b'+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" '
      b'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>')
RELS = (b'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
        b'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        b'relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
HEAD = (b'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/'
        b'main"><sheetData>')
TAIL = b'</sheetData></worksheet>'


def workbook(names):
    sheets = "".join(f'<sheet name="{n}" sheetId="{i + 1}" r:id="rId{i + 1}"/>' for i, n in enumerate(names))
    return ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
            '2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>' +
            sheets + '</sheets></workbook>').encode()


def workbook_rels(targets):
    rels = "".join(f'<Relationship Id="rId{i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   f'relationships/worksheet" Target="{t}"/>' for i, t in enumerate(targets))
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/'
            '2006/relationships">' + rels + '</Relationships>').encode()


def write_zip(path, members, directory=None, stated=None):
    """members: (name, data) stored once each. directory: (name, index of a member) for each entry of the central
    directory, by default each member under its own name; entries may share a member's data. stated: the inflated
    size the directory gives for an entry's name, instead of the true one."""
    out = io.BytesIO()
    stored = []
    for name, data in members:
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = packer.compress(data) + packer.flush()
        crc = zlib.crc32(data)
        offset = out.tell()
        raw = name.encode()
        out.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0, crc, len(packed), len(data), len(raw), 0))
        out.write(raw + packed)
        stored.append((offset, crc, len(packed), len(data)))
    entries = directory or [(name, i) for i, (name, _) in enumerate(members)]
    cd = io.BytesIO()
    for name, i in entries:
        offset, crc, packed, size = stored[i]
        size = (stated or {}).get(name, size)
        raw = name.encode()
        cd.write(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0, crc, packed, size, len(raw), 0, 0,
                             0, 0, 0, offset) + raw)
    at = out.tell()
    out.write(cd.getvalue())
    out.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(cd.getvalue()), at, 0))
    with open(path, 'wb') as f:
        f.write(out.getvalue())


def book(path, sheet_names, targets, parts, directory=None, stated=None):
    """A workbook whose sheets named sheet_names are the parts at targets (under xl/), parts: (name, data)."""
    members = [('[Content_Types].xml', CT), ('_rels/.rels', RELS), ('xl/workbook.xml', workbook(sheet_names)),
               ('xl/_rels/workbook.xml.rels', workbook_rels(targets))] + parts
    if directory is not None:
        directory = [(name, i) for i, (name, _) in enumerate(members[:4])] + [(n, 4 + i) for n, i in directory]
    write_zip(path, members, directory, stated)


def text_row(r, text):
    return f'<row r="{r}"><c r="A{r}" t="inlineStr"><is><t>{text}</t></is></c></row>'.encode()


def main(out):
    os.makedirs(out, exist_ok=True)
    at = lambda name: os.path.join(out, name)

    # 48 MiB of white space between two rows: the piece splitter looked for a row in all of it again with every
    # chunk inflated.
    stretch = HEAD + text_row(1, 'first') + b' ' * (48 << 20) + text_row(2, 'last') + TAIL
    book(at('long_stretch.xlsx'), ['Sheet1'], ['worksheets/sheet1.xml'], [('xl/worksheets/sheet1.xml', stretch)])

    # 100 directory entries, each a sheet of its own name, that all share one member of 3 MiB: each within any
    # bound of one member, 300 MiB together from an archive of a few kilobytes.
    row = b'<row r="1"><c r="A1"><v>1</v></c></row>'
    shared = HEAD + row * ((3 << 20) // len(row)) + TAIL
    names = [f'xl/worksheets/sheet{i + 1}.xml' for i in range(100)]
    book(at('shared_member.xlsx'), [f'S{i + 1}' for i in range(100)], [n[3:] for n in names],
         [(names[0], shared)], [(n, 0) for n in names])

    # 65,535 sheets, all of them one small part: read 65,535 times, searched sheet by sheet.
    one = HEAD + text_row(1, 'x') + TAIL
    count = 65535
    book(at('many_sheets.xlsx'), [f'S{i + 1}' for i in range(count)], ['worksheets/sheet1.xml'] * count,
         [('xl/worksheets/sheet1.xml', one)])

    # The same 65,535 sheets of one part, each of 200 cells (20 rows of 10): 13 million cells from a package of
    # under a megabyte, and per sheet the columns, the sheet's record and its name, which a book has to count too.
    rows = b''.join(f'<row r="{r}">'.encode() + b''.join(f'<c r="{c}{r}"><v>{r}</v></c>'.encode() for c in 'ABCDEFGHIJ')
                    + b'</row>' for r in range(1, 21))
    book(at('many_sheets_200.xlsx'), [f'S{i + 1}' for i in range(count)], ['worksheets/sheet1.xml'] * count,
         [('xl/worksheets/sheet1.xml', HEAD + rows + TAIL)])

    # A sheet of 8 MiB of white space, about 8 KiB packed, that the directory states as 1,000 bytes.
    book(at('understated_bomb.xlsx'), ['Sheet1'], ['worksheets/sheet1.xml'],
         [('xl/worksheets/sheet1.xml', HEAD + b' ' * (8 << 20) + TAIL)], stated={'xl/worksheets/sheet1.xml': 1000})

    # A sheet of 300,000 cells whose size the directory states as 1,000 bytes.
    rows = b''.join(f'<row r="{r}">'.encode() + b''.join(f'<c r="{c}{r}"><v>{r}</v></c>'.encode() for c in 'ABCDEFGHIJ')
                    + b'</row>' for r in range(1, 30001))
    book(at('understated.xlsx'), ['Sheet1'], ['worksheets/sheet1.xml'], [('xl/worksheets/sheet1.xml', HEAD + rows + TAIL)],
         stated={'xl/worksheets/sheet1.xml': 1000})


if __name__ == '__main__':
    main(sys.argv[1])
