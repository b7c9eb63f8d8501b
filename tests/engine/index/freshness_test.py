#!/usr/bin/python3
"""A search through the index equals a scan of the files as they are, whatever happened to them since they were
indexed; an index built in another order or by several processes at once equals one built from scratch; and an
index file that is damaged or not the program's is refused, untouched.

    freshness_test.py FIND INDEX WORK

The workbooks are HTML tables saved under workbook names (a format the engine reads), written here, so that two
of them can have the same size and different cells.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import time

failures = []


def book(word, n=3):
    rows = "".join("<tr><td>%s%d</td><td>%d</td></tr>" % (word, i, i * 7) for i in range(n))
    return ("<html><body><table>%s</table></body></html>" % rows).encode()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, timeout=300)
    return p.returncode, p.stdout, p.stderr


def check(find, db, folder, what):
    for keyword in ["*", "alpha", "beta", "gamma1", "7"]:
        plain = run([find, "-r", keyword, folder])
        indexed = run([find, "-r", "--index=" + db, keyword, folder])
        if plain != indexed:
            failures.append("%s: %r differs: %r / %r" % (what, keyword, plain, indexed))


def dump(db):
    """The index's content without what depends on when or in which order it was written."""
    c = sqlite3.connect(db)
    books = sorted(c.execute("SELECT path, size, mtime_ns, ctime_ns, dev, ino, fingerprint, failed, error, failure, "
                             "header FROM workbooks"))
    sheets = sorted(c.execute("SELECT w.path, s.sheet, s.cell_count, s.cells, s.grams FROM sheets s "
                              "JOIN workbooks w ON w.id = s.workbook"))
    c.close()
    return books, sheets


def main():
    find, index, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    folder = os.path.join(work, "books")
    os.makedirs(os.path.join(folder, "sub"))
    db = os.path.join(work, "index.sqlite")
    for i, word in enumerate(["alpha", "beta", "gamma", "delta"]):
        write(os.path.join(folder, "b%d.xls" % i), book(word))
    write(os.path.join(folder, "sub", "s.xlsx"), book("alpha", 5))
    write(os.path.join(folder, "empty.xls"), b"")
    code, out, err = run([index, "update", "--db", db, "-r", folder])
    if code != 2 or b"empty" not in err:  # the empty file is named, as a search names it
        failures.append("update: %r %r" % (code, err))
    check(find, db, folder, "indexed")
    # The update names what it cannot read as a search does: a file gone, a folder's empty file.
    missing = os.path.join(folder, "missing.xls")
    searched = run([find, "x", missing, os.path.join(folder, "empty.xls")])[2].replace(b"tavrin-find: ", b"")
    updated = run([index, "update", "--db", db, missing, os.path.join(folder, "empty.xls")])[2]
    if updated.replace(b"tavrin-index: ", b"") != searched:
        failures.append("update's messages %r, a search's %r" % (updated, searched))

    # Modified, at another size and then twice within one second at the same size, its time set back.
    p = os.path.join(folder, "b0.xls")
    write(p, book("beta", 4))
    check(find, db, folder, "modified")
    st = os.stat(p)
    write(p, book("gamma", 4))
    run([find, "-r", "--index=" + db, "x", folder])  # the search stores what it read
    write(p, book("delta", 4))
    os.utime(p, ns=(st.st_atime_ns, st.st_mtime_ns))
    check(find, db, folder, "saved twice at the same size")

    # Added, deleted, renamed.
    write(os.path.join(folder, "sub", "new.xls"), book("gamma", 2))
    check(find, db, folder, "added")
    gone = os.path.join(folder, "b1.xls")
    os.remove(gone)
    check(find, db, folder, "deleted")
    # Named on the line once deleted: the scan's message, and the entry dropped.
    check(find, db, gone, "a deleted file named")
    c = sqlite3.connect(db)
    if c.execute("SELECT count(*) FROM workbooks WHERE path = ?", (gone.encode(),)).fetchone()[0]:
        failures.append("the entry of a deleted file named on the line was kept")
    c.close()
    os.rename(os.path.join(folder, "b2.xls"), os.path.join(folder, "renamed.xls"))
    check(find, db, folder, "renamed")

    # Copied in with an old time: a new file, and one copied over an indexed one (same inode, same size).
    old = os.path.join(work, "old.xls")
    write(old, book("alpha", 4))
    os.utime(old, (1_000_000_000, 1_000_000_000))
    shutil.copy2(old, os.path.join(folder, "copied.xls"))
    shutil.copy2(old, p)
    check(find, db, folder, "copied in with an old time")

    # Replaced through a rename, as editors save.
    tmp = os.path.join(folder, ".tmp-save")
    write(tmp, book("beta", 9))
    os.replace(tmp, os.path.join(folder, "b3.xls"))
    check(find, db, folder, "replaced through a rename")

    # The search wrote back what it read: an update now finds everything up to date.
    code, out, err = run([index, "update", "--db", db, "-r", folder])
    if b" 0 read" not in out:
        failures.append("after the searches: %r" % out)

    # From scratch, in another order, and by several processes at once: the same index.
    paths = []
    for root, _, names in os.walk(folder):
        paths += [os.path.join(root, n) for n in names if not n.startswith(".")]
    scratch = os.path.join(work, "scratch.sqlite")
    run([index, "update", "-q", "--db", scratch, "-r", folder])
    reverse = os.path.join(work, "reverse.sqlite")
    run([index, "update", "-q", "--db", reverse] + sorted(paths, reverse=True))
    several = os.path.join(work, "several.sqlite")
    procs = [subprocess.Popen([index, "update", "-q", "--db", several] + paths[k::2] + paths[:2],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for k in range(2)]
    procs.append(subprocess.Popen([index, "update", "-q", "--db", several, "-r", folder],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    for proc in procs:
        proc.wait(timeout=300)
    # The folder's index, brought up to date once more, holds the files as they are too.
    run([index, "update", "-q", "--db", db, "-r", folder])
    want = dump(scratch)
    for other in (reverse, several, db):
        if dump(other) != want:
            failures.append("%s differs from an index built from scratch" % os.path.basename(other))

    # Damaged or foreign index files: refused with a message, left as they were.
    junk = os.path.join(work, "junk.sqlite")
    write(junk, b"not an index" * 1000)
    foreign = os.path.join(work, "foreign.sqlite")
    c = sqlite3.connect(foreign)
    c.execute("CREATE TABLE t(x)")
    c.commit()
    c.close()
    for bad in (junk, foreign):
        before = open(bad, "rb").read()
        for cmd in ([find, "--index=" + bad, "alpha", folder], [index, "status", "--db", bad],
                    [index, "update", "--db", bad, folder]):
            code, out, err = run(cmd)
            if code != 2 or b"not an index" not in err or out.strip(b"\r\n"):
                failures.append("%s with %s: %r %r %r" % (cmd[0], bad, code, out, err))
        if open(bad, "rb").read() != before or os.path.exists(bad + "-wal"):
            failures.append("%s was written to" % bad)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
