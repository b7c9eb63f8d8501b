"""BIFF8 workbook streams and the OLE2 compound file around them, written by hand for the files no writer makes on
purpose: a NaN in a number record, a sheet that is not where the workbook says, a mini-FAT that loops.

The layout is the one Excel writes: a globals substream (BOF, BOUNDSHEETs, EOF), then one substream per sheet;
the compound file is version 3 (512-byte sectors) with one FAT sector, one directory sector and the stream in the
mini stream when it is below 4096 bytes, as Excel keeps small streams.
"""
import struct

BOF, EOF, BOUNDSHEET, NUMBER, RK, LABEL, FORMULA = 0x0809, 0x000A, 0x0085, 0x0203, 0x027E, 0x0204, 0x0006
NAN = struct.pack("<Q", 0x7FF8000000000000)
INF = struct.pack("<d", float("inf"))
NEG_INF = struct.pack("<d", float("-inf"))


def record(rtype, data=b""):
    return struct.pack("<HH", rtype, len(data)) + data


def bof(kind):  # 0x0005 workbook globals, 0x0010 worksheet
    return record(BOF, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))


def number(row, col, raw8):
    return record(NUMBER, struct.pack("<HHH", row, col, 0) + raw8)


def rk(row, col, value):
    return record(RK, struct.pack("<HHHI", row, col, 0, value))


def formula(row, col, raw8):
    # The cached result, then the formula itself: one ptgInt of 1 (=1), which no reader of the cell needs.
    rgce = b"\x1e\x01\x00"
    return record(FORMULA, struct.pack("<HHH", row, col, 0) + raw8 + struct.pack("<HIH", 0, 0, len(rgce)) + rgce)


def label(row, col, text):
    return record(LABEL, struct.pack("<HHHHB", row, col, 0, len(text), 0) + text.encode("latin-1"))


def workbook_stream(sheets, told=None, between=b""):
    """The workbook stream of sheets given as (name, cell records, ends with EOF); cell records of None leave the
    sheet without a substream. `told` overrides the offsets that BOUNDSHEET states, by sheet index; `between` goes
    before each substream (padding, as writers leave). Gives the stream and where each substream starts."""
    told = told or {}

    def globals_(offsets):
        body = bof(0x0005)
        for (name, _, _), at in zip(sheets, offsets):
            body += record(BOUNDSHEET, struct.pack("<IBBBB", at, 0, 0, len(name), 0) + name.encode("latin-1"))
        return body + record(EOF)

    subs = [b"" if cells is None else between + bof(0x0010) + cells + (record(EOF) if eof else b"")
            for _, cells, eof in sheets]
    offsets, at = [], len(globals_([0] * len(sheets)))
    for sub in subs:
        offsets.append(at + len(between) if sub else 0)
        at += len(sub)
    stated = [told.get(i, o) for i, o in enumerate(offsets)]
    return globals_(stated) + b"".join(subs), offsets


FREE, END, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF


def _entry(name, kind, start, size, child=NOSTREAM):
    raw = name.encode("utf-16-le") + b"\0\0" if name else b""
    e = raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1)
    e += struct.pack("<III", NOSTREAM, NOSTREAM, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16
    return e + struct.pack("<III", start, size, 0)


def compound_file(stream, name="Workbook", mini_loop_after=None):
    """A compound file holding `stream`. A stream below 4096 bytes goes into the mini stream; mini_loop_after=k
    links its k-th mini sector back to the first, so that its chain loops and the stream cannot be read past it."""
    sector = 512
    mini = len(stream) < 4096
    sectors = {0: None, 1: None}  # 0 the FAT, 1 the directory; then the mini-FAT and the data
    fat = [FATSECT, END]
    if mini:
        count = (len(stream) + 63) // 64
        links = [i + 1 for i in range(count)]
        links[-1] = END
        if mini_loop_after is not None:
            links[mini_loop_after] = 0
        minifat = b"".join(struct.pack("<I", x) for x in links).ljust(sector, b"\xff")
        fat.append(END)  # sector 2: the mini-FAT
        data = stream.ljust(count * 64, b"\0")
        first_data = 3
        mini_start, mini_size = 0, len(stream)
    else:
        minifat = None
        data = stream
        first_data = 2
    n = (len(data) + sector - 1) // sector
    fat += [first_data + i + 1 for i in range(n)]
    fat[-1] = END
    fat += [FREE] * (sector // 4 - len(fat))
    root_start, root_size = (first_data, len(data)) if mini else (END, 0)
    directory = _entry("Root Entry", 5, root_start, root_size, child=1)
    if mini:
        directory += _entry(name, 2, mini_start, mini_size)
    else:
        directory += _entry(name, 2, first_data, len(stream))
    directory = directory.ljust(sector, b"\0")
    # Free entries: no name, no kind, no siblings.
    header = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
    header += b"\0" * 6 + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 2 if mini else END, 1 if mini else 0, END, 0)
    header += struct.pack("<I", 0) + b"\xff" * (4 * 108)
    body = b"".join(struct.pack("<I", x) for x in fat) + directory
    if mini:
        body += minifat
    return header + body + data.ljust(n * sector, b"\0")
