#!/usr/bin/python3
"""Compare the engine's cell dump of every OOXML workbook in the corpus with what openpyxl reads.

A developer tool, not part of CI. Run it with the system Python, which has python3-openpyxl:

    /usr/bin/python3 tests/engine/xlsx/compare_openpyxl.py --tavrin-find BUILD/app/tavrin-find [--out DIR] [FILE...]

For each workbook the corpus lists as OOXML (neither encrypted nor broken), or for the FILEs given, it dumps the
worksheets through openpyxl (data_only=True, so formula cells give their cached values) by the same rules that
`tavrin-find --cells` follows, and compares the two dumps line by line. openpyxl runs in a child process per file
so that a workbook it chokes on can be killed at the timeout. With --out, each differing file's two dumps and a
unified diff are written there for a closer look.

openpyxl is a second opinion, not the reference: where the two differ, the workbook's XML decides which one shows
what the spreadsheet application would show.
"""

import argparse
import datetime
import difflib
import io
import os
import re
import subprocess
import sys
from multiprocessing.pool import ThreadPool

OOXML_SUBKINDS = ("OOXML-xl", "OOXML(nonstd path)")

# openpyxl keeps the cached error as its text; the dump writes the application's error number.
ERROR_NUMBERS = {
    "#NULL!": 2000, "#DIV/0!": 2007, "#VALUE!": 2015, "#REF!": 2023, "#NAME?": 2029, "#NUM!": 2036, "#N/A": 2042,
}

WINDOWS_EPOCH = datetime.date(1899, 12, 30)
MAC_EPOCH = datetime.date(1904, 1, 1)


def escape_field(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def number_text(value):
    if value == 0:
        return "0"  # also -0
    return "%.15G" % value


def serial_millis(value, date1904):
    """The date serial (in whole milliseconds, the precision openpyxl keeps) behind openpyxl's date object."""
    if isinstance(value, datetime.timedelta):
        return value.days * 86_400_000 + value.seconds * 1000 + value.microseconds // 1000
    if isinstance(value, datetime.time):
        return ((value.hour * 60 + value.minute) * 60 + value.second) * 1000 + value.microsecond // 1000
    if isinstance(value, datetime.datetime):
        day_part, time_part = value.date(), value.time()
    else:
        day_part, time_part = value, datetime.time()
    days = (day_part - (MAC_EPOCH if date1904 else WINDOWS_EPOCH)).days
    # openpyxl counts from 1899-12-30 and adds a day below serial 60 to skip the phantom 1900-02-29; undo that
    # (serials 59 and 60 both come back as 1900-02-28, so 60 cannot be told apart and reads as 59).
    if not date1904 and 0 < days <= 60:
        days -= 1
    return days * 86_400_000 + serial_millis(time_part, date1904)


def date_text(millis, date1904):
    """The dump's text of a date cell: yyyy/MM/dd, H:mm:ss below one day (1900 system), or both."""
    serial = millis / 86_400_000
    last = 2957003 if date1904 else 2958465
    if not serial >= 0 or serial >= last + 1:
        return number_text(serial)
    seconds = (millis + 500) // 1000  # round half up to the second, as the engine does
    day, sec_of_day = divmod(seconds, 86400)
    date = ""
    if day >= 1 or date1904:
        if not date1904 and day == 60:
            date = "1900/02/29"
        else:
            epoch = MAC_EPOCH if date1904 else datetime.date(1899, 12, 31)
            d = epoch + datetime.timedelta(days=day - 1 if (not date1904 and day > 60) else day)
            date = "%04d/%02d/%02d" % (d.year, d.month, d.day)
    time = ""
    if sec_of_day or not date:
        time = "%d:%02d:%02d" % (sec_of_day // 3600, sec_of_day // 60 % 60, sec_of_day % 60)
    return " ".join(part for part in (date, time) if part)


def cell_text(cell, date1904):
    """The dump's text of one openpyxl cell, or None for a cell the dump leaves out."""
    value = cell.value
    if value is None:
        return None
    if cell.data_type == "e":
        number = ERROR_NUMBERS.get(value)
        return "Error %d" % number if number else value
    if isinstance(value, bool):
        return "True" if value else "False"
    if isinstance(value, (datetime.date, datetime.time, datetime.timedelta)):
        return date_text(serial_millis(value, date1904), date1904)
    if isinstance(value, (int, float)):
        return number_text(value)
    text = str(value)
    return text if text else None


STRICT_NAMESPACE = re.compile(rb"http://purl\.oclc\.org/ooxml/(\w+)/(\w+)")


def transitional(path):
    """The workbook as a file object; a Strict workbook rewritten to the Transitional names openpyxl knows.

    openpyxl finds nothing in a Strict workbook (its namespaces and relationship types live under
    purl.oclc.org), which would hide every cell of it from the comparison. The two vocabularies differ only in
    those names for what the dump needs, so renaming them lets openpyxl give its second opinion there too.
    """
    import zipfile

    with open(path, "rb") as stream:
        data = stream.read()
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as package:
            parts = [(info, package.read(info)) for info in package.infolist()]
    except Exception:
        return io.BytesIO(data)  # let openpyxl report what is wrong with it
    if not any(STRICT_NAMESPACE.search(body) for info, body in parts if info.filename.endswith(".rels")):
        return io.BytesIO(data)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as package:
        for info, body in parts:
            if info.filename.endswith((".xml", ".rels")):
                body = STRICT_NAMESPACE.sub(rb"http://schemas.openxmlformats.org/\1/2006/\2", body)
            package.writestr(info.filename, body)
    out.seek(0)
    return out


# Ends the dump of --dump-openpyxl; after it come the cells that openpyxl dropped as covered by a merged range.
COVERED_MARK = "\f covered by merged ranges\n"


def openpyxl_dump(path):
    """The dump of every worksheet openpyxl reads, in tab order; chart, dialog and macro sheets left out.

    Returns the dump, the "SHEET\tREF" of each cell covered by a merged range (openpyxl empties those, while the
    application keeps their values) and whether openpyxl had to fall back to its read-only mode.
    """
    import warnings

    from openpyxl.cell.cell import MergedCell
    from openpyxl.reader.excel import ExcelReader
    from openpyxl.utils.cell import get_column_letter
    from openpyxl.utils.datetime import CALENDAR_MAC_1904
    from openpyxl.worksheet._reader import WorksheetReader

    warnings.simplefilter("ignore")
    # openpyxl writes a hyperlink's target into an empty cell that carries it; the cell holds no such value.
    WorksheetReader.bind_hyperlinks = lambda self: None
    # A file object, also so that openpyxl does not judge the file by its name. Its full mode stumbles on
    # styles, charts and drawings it does not expect, which its read-only mode leaves alone.
    fallback = False
    try:
        reader = ExcelReader(transitional(path), read_only=False, data_only=True)
        reader.read()
    except Exception:
        fallback = True
        reader = ExcelReader(transitional(path), read_only=True, data_only=True)
        reader.read()
    # openpyxl reads dialog and macro sheets as worksheets; tell them apart by their relationship type, in the
    # same order and with the same skips as openpyxl's own loop.
    kinds = [rel.Type for _, rel in reader.parser.find_sheets()
             if rel.target in reader.valid_files and "chartsheet" not in rel.Type]
    wb = reader.wb
    date1904 = wb.epoch == CALENDAR_MAC_1904
    out, covered = [], []
    for kind, ws in zip(kinds, wb.worksheets):
        if not kind.endswith("/worksheet"):
            continue
        name = escape_field(ws.title)
        if fallback:
            cells = sorted(((c.row, c.column), c) for row in ws.iter_rows() for c in row if c.value is not None)
        else:
            cells = sorted(ws._cells.items())
        for (row, column), cell in cells:
            ref = "%s\t%s%d" % (name, get_column_letter(column), row)
            if isinstance(cell, MergedCell):
                covered.append(ref)
                continue
            text = cell_text(cell, date1904)
            if text is not None:
                out.append("%s\t%s\n" % (ref, escape_field(text)))
    return "".join(out), covered, fallback


def corpus_files(corpus):
    files = []
    with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as manifest:
        header = manifest.readline().rstrip("\n").split("\t")
        for line in manifest:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            if row.get("subkind") in OOXML_SUBKINDS and not row.get("encrypted") and not row.get("broken"):
                files.append(os.path.join(corpus, row["path"]))
    return files


def run(command, timeout):
    try:
        done = subprocess.run(command, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "timed out after %ds" % timeout
    if done.returncode != 0:
        lines = done.stderr.decode("utf-8", "replace").strip().splitlines()
        return None, lines[-1] if lines else "exit %d" % done.returncode
    return done.stdout.decode("utf-8", "replace"), None


def compare(path, args):
    theirs, their_error = run([sys.executable, os.path.abspath(__file__), "--dump-openpyxl", path], args.timeout)
    ours, our_error = run([args.tavrin_find, "--cells", path], args.timeout)
    if their_error:
        return path, "openpyxl failed", their_error + ("; ours: " + our_error if our_error else "")
    theirs, _, trailer = theirs.partition(COVERED_MARK)
    covered = set(trailer.splitlines())
    note = " (openpyxl read-only)" if "read-only" in covered else ""
    if our_error:
        return path, "differing", "ours failed: " + our_error + note
    if ours == theirs:
        return path, "identical", note.strip()
    a, b = ours.splitlines(), theirs.splitlines()
    first = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    only_ours, only_theirs = set(a) - set(b), set(b) - set(a)
    in_merges = sum(1 for line in only_ours if line.rsplit("\t", 1)[0] in covered)
    detail = "line %d: ours %r / openpyxl %r (%d lines only ours, %d of them in merged ranges; %d only openpyxl)%s" % (
        first + 1, a[first] if first < len(a) else "<end>", b[first] if first < len(b) else "<end>",
        len(only_ours), in_merges, len(only_theirs), note)
    if args.out:
        stem = os.path.join(args.out, os.path.relpath(path, args.corpus).replace(os.sep, "__"))
        with open(stem + ".ours", "w", encoding="utf-8") as f:
            f.write(ours)
        with open(stem + ".openpyxl", "w", encoding="utf-8") as f:
            f.write(theirs)
        with open(stem + ".diff", "w", encoding="utf-8") as f:
            f.writelines(line + "\n" for line in difflib.unified_diff(a, b, "ours", "openpyxl", lineterm="", n=0)
                         if len(a) + len(b) < 200_000)
    return path, "differing", detail


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tavrin-find", default="build/app/tavrin-find")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "../../../shared/corpus"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--timeout", type=int, default=60, help="seconds per file and reader")
    parser.add_argument("--out", help="folder for the dumps and diffs of differing files")
    parser.add_argument("--dump-openpyxl", metavar="FILE", help=argparse.SUPPRESS)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    if args.dump_openpyxl:
        dump, covered, fallback = openpyxl_dump(args.dump_openpyxl)
        trailer = COVERED_MARK + "".join(ref + "\n" for ref in covered) + ("read-only\n" if fallback else "")
        sys.stdout.buffer.write((dump + trailer).encode("utf-8", "surrogatepass"))
        return 0

    args.corpus = os.path.normpath(args.corpus)
    files = args.files or corpus_files(args.corpus)
    if args.out:
        os.makedirs(args.out, exist_ok=True)
    with ThreadPool(args.jobs) as pool:  # each task waits on its two child processes
        results = pool.map(lambda p: compare(p, args), files, chunksize=1)

    counts = {"identical": 0, "differing": 0, "openpyxl failed": 0}
    for path, verdict, detail in sorted(results):
        counts[verdict] += 1
        if verdict != "identical":
            print("%s: %s: %s" % (verdict, os.path.relpath(path, args.corpus), detail))
    print("%d files: %d identical, %d differing, %d openpyxl failed" % (
        len(files), counts["identical"], counts["differing"], counts["openpyxl failed"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
