#!/usr/bin/env python3
"""Writes the seed folders of the fuzz targets from the real-world corpus and the test fixtures.

Usage: make_seeds.py CORPUS REPO OUT EXTRACT_STREAM

ZIP packages become bundles (their workbook parts written one after the other, each under a "==> NAME <==" line)
so that the fuzzer mutates the XML and the BIFF12 records instead of deflated bytes; compound files are seeds as
they are, and their workbook streams (pulled out by fuzz_extract_stream) seed the BIFF target. Seeds are kept small:
a large seed slows every run of a target and adds little that a small one lacks.
"""
import hashlib
import os
import re
import subprocess
import sys
import zipfile

MAX_SEED = 96 * 1024
MAX_PER_TARGET = 600

corpus, repo, out, extract = sys.argv[1:5]
counts = {}


def put(target, data, name=None):
    if not data or len(data) > MAX_SEED or counts.get(target, 0) >= MAX_PER_TARGET:
        return
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name or hashlib.sha1(data).hexdigest())
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(data)
        counts[target] = counts.get(target, 0) + 1


# Parts that no reader opens: pictures, themes, drawings, printer settings, document properties.
SKIP = re.compile(r"(^|/)(media|theme|drawings|charts|printerSettings|docProps|customXml|Thumbnails|Pictures|"
                  r"Configurations2|embeddings|activeX|diagrams)/|\.(png|jpe?g|gif|emf|wmf|bmp|vml|bin\.rels~)$",
                  re.I)


def bundle(z):
    parts = []
    for info in z.infolist():
        if info.is_dir() or SKIP.search(info.filename):
            continue
        if info.filename.lower().endswith(".bin") and "vbaproject" in info.filename.lower():
            continue
        try:
            body = z.read(info)
        except Exception:
            continue
        parts.append(b"==> " + info.filename.encode("utf-8", "replace") + b" <==\n" + body)
    return b"\n".join(parts)


def hostile_files():
    """The crafted files of tests/hostile, written by its scripts into the seed folder (they are never kept in the
    tree): NaN and infinite numbers in every format, sheets not where the workbook says, a looping mini-FAT."""
    folder = os.path.join(out, "hostile.tmp")
    here = os.path.join(repo, "tests", "hostile")
    for script, args in (("make_nan_cells.py", [os.path.join(repo, "tests", "fixtures")]), ("make_biff_damage.py", [])):
        subprocess.run([sys.executable, os.path.join(here, script)] + args + [folder], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return [os.path.join(folder, n) for n in sorted(os.listdir(folder))] if os.path.isdir(folder) else []


def files():
    yield from hostile_files()
    for root, _, names in os.walk(corpus):
        for n in names:
            if n not in ("MANIFEST.tsv", "README.md"):
                yield os.path.join(root, n)
    for root, _, names in os.walk(os.path.join(repo, "tests")):
        for n in names:
            if not n.endswith((".txt", ".tsv", ".py", ".md", ".c", ".cpp", ".h", ".sh", ".expected")):
                yield os.path.join(root, n)


paths = sorted(files(), key=lambda p: os.path.getsize(p))
for path in paths:
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        continue
    head = data[:8]
    if head.startswith(b"PK\x03\x04"):
        put("zip", data)
        try:
            z = zipfile.ZipFile(path)
            names = {i.filename for i in z.infolist()}
        except Exception:
            continue
        for n in names:
            if n.endswith(".rels"):
                try:
                    put("rels", z.read(n))
                except Exception:
                    pass
            if re.search(r"worksheets/[^/]*\.xml$", n, re.I):
                try:
                    put("sheet", z.read(n))
                except Exception:
                    pass
            if re.search(r"styles\.xml$", n):
                try:
                    for code in re.findall(rb'formatCode="([^"]*)"', z.read(n)):
                        put("numfmt", code.replace(b"&quot;", b'"').replace(b"&amp;", b"&"))
                except Exception:
                    pass
        try:
            b = bundle(z)
        except Exception:
            continue
        lower = {n.lower() for n in names}
        if "content.xml" in lower:
            put("ods", b)
        elif any(n.endswith(".bin") and "workbook" in n for n in lower):
            put("xlsb", b)
        else:
            put("xlsx", b)
    elif head == b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1":
        put("ole2", data)
        put("early", data)
        tmp = os.path.join(out, "stream.tmp")
        if subprocess.run([extract, path, tmp], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            with open(tmp, "rb") as f:
                put("biff", f.read())
            os.remove(tmp)
    elif len(data) >= 4 and data[0] == 0x09 and data[1] in (0, 2, 4, 8):
        put("biff", b"\x02" + data)
    else:
        text = data[:4096].lstrip(b"\xef\xbb\xbf \t\r\n").lower()
        if b"<html" in text or text.startswith((b"<!doctype html", b"<table", b"<meta", b"<!--")):
            put("html", data)
        elif text.startswith(b"<?xml"):
            put("xmlss", data)

# File names, as the folder listing and the command line take them: the corpus's, and names that are not UTF-8.
for path in paths:
    put("path", os.fsencode(os.path.basename(path)))
for name in (b"bad\xff.xlsx", b"\x92\xa0\x95\x5b.xlsx", b"sub\xe3\x81", b"\xed\xa0\x80.xls", b"\xa4\xa2.xls"):
    put("path", name)

for target in sorted(counts):
    print(f"{target}: {counts[target]} seeds")
