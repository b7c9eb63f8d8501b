#!/usr/bin/python3
"""What a search through the index does to it: the entries of files deleted from a folder it searches go (those
of files it does not list, of subfolders it does not walk and of other folders stay), and an index file the user
may only read is searched as it is, a changed file read from disk as a scan reads it, while an update or a forget
of it says that it is read-only. Every search gives a scan's output and exit status.

    upkeep_test.py FIND INDEX WORK

The read-only index is tried as an unprivileged user (run as root: TAVRIN_TEST_PG_OS_USER, else nobody); the
workbooks are HTML tables saved under workbook names, as in the freshness test.
"""
import os
import pwd
import shutil
import sqlite3
import subprocess
import sys

failures = []
ENGLISH = dict(os.environ, LC_ALL="C.UTF-8")  # the messages checked below are the English ones


def book(word, n=3):
    rows = "".join("<tr><td>%s%d</td><td>%d</td></tr>" % (word, i, i * 7) for i in range(n))
    return ("<html><body><table>%s</table></body></html>" % rows).encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def run(cmd, user=None):
    if user is not None:
        cmd = ["runuser", "-u", user, "--"] + cmd
    p = subprocess.run(cmd, capture_output=True, timeout=300, env=ENGLISH)
    return p.returncode, p.stdout, p.stderr


def same_as_scan(find, db, args, what, user=None):
    for keyword in ["*", "alpha", "beta", "gamma1"]:
        plain = run([find] + args[:-1] + ["--", keyword, args[-1]], user)
        indexed = run([find, "--index=" + db] + args[:-1] + ["--", keyword, args[-1]], user)
        if plain != indexed:
            failures.append("%s: %r differs: %r / %r" % (what, keyword, plain, indexed))


def stored(db):
    c = sqlite3.connect(db)
    paths = {os.fsdecode(row[0]) for row in c.execute("SELECT path FROM workbooks")}  # kept as their bytes
    c.close()
    return paths


def expect(ok, what):
    if not ok:
        failures.append(what)


def deleted_files(find, index, work):
    books = os.path.join(work, "books")
    other = os.path.join(work, "other")
    db = os.path.join(work, "deleted.sqlite")
    for i, word in enumerate(["alpha", "beta", "gamma", "delta"]):
        write(os.path.join(books, "b%d.xls" % i), book(word))
    write(os.path.join(books, "sub", "s.xls"), book("alpha", 5))
    write(os.path.join(books, ".hidden.xls"), book("alpha"))  # no search of the folder lists it
    write(os.path.join(other, "o.xls"), book("alpha"))
    for args in (["-r", books], [other], [os.path.join(books, ".hidden.xls")]):
        code, _, err = run([index, "update", "--db", db, "-q"] + args)
        expect(code == 0, "update %r: %r" % (args, err))
    before = stored(db)
    expect(len(before) == 7, "stored: %r" % sorted(before))
    gone = [os.path.join(books, "b0.xls"), os.path.join(books, "sub", "s.xls"), os.path.join(other, "o.xls")]
    for p in gone:
        os.remove(p)

    # The folder alone: only its own deleted file goes.
    same_as_scan(find, db, [books], "the folder")
    expect(stored(db) == before - {gone[0]}, "after the folder: %r" % sorted(stored(db)))
    # With its subfolders: the subfolder's too; another folder's entry and the hidden file's stay.
    same_as_scan(find, db, ["-r", books], "the folder and its subfolders")
    expect(stored(db) == before - set(gone[:2]), "after the subfolders: %r" % sorted(stored(db)))
    # A file named alone is no folder searched whole: its deleted neighbour's entry stays.
    os.remove(os.path.join(books, "b2.xls"))
    same_as_scan(find, db, [os.path.join(books, "b1.xls")], "a file alone")
    expect(os.path.join(books, "b2.xls") in stored(db), "a file's search dropped its neighbour")
    same_as_scan(find, db, [books], "the folder again")
    expect(os.path.join(books, "b2.xls") not in stored(db), "the folder kept a deleted file")


def other_user():
    if os.geteuid() != 0:
        return None
    for name in (os.environ.get("TAVRIN_TEST_PG_OS_USER"), "nobody"):
        if not name:
            continue
        try:
            pwd.getpwnam(name)
            return name
        except KeyError:
            pass
    return ""


def read_only(find, index, work):
    user = other_user()
    if user == "":
        print("skip: root without another user cannot try a read-only index")
        return
    books = os.path.join(work, "ro-books")
    for i, word in enumerate(["alpha", "beta", "gamma"]):
        write(os.path.join(books, "b%d.xls" % i), book(word))
    kept = os.path.join(work, "kept")  # an index its user keeps for others, in a folder only it may write
    os.makedirs(kept)
    db = os.path.join(kept, "index.sqlite")
    code, _, err = run([index, "update", "--db", db, "-q", books])
    expect(code == 0, "update: %r" % err)
    own = os.path.join(work, "own")  # a read-only file in a folder the user may write
    os.makedirs(own)
    copy = os.path.join(own, "index.sqlite")
    shutil.copyfile(db, copy)
    os.chmod(copy, 0o444)
    for path in (work, books, kept):
        os.chmod(path, 0o755)
    os.chmod(own, 0o777)
    for root, dirs, files in os.walk(books):
        for f in files:
            os.chmod(os.path.join(root, f), 0o644)
    with open(copy, "rb") as f:
        copied = f.read()

    for name, file in (("a read-only file", copy), ("a folder the user may not write", db)):
        same_as_scan(find, file, [books], name, user)
    # Changed and deleted since: read from disk as a scan reads them, and nothing written back.
    write(os.path.join(books, "b0.xls"), book("beta", 4))
    os.remove(os.path.join(books, "b2.xls"))
    for name, file in (("a read-only file, changed", copy), ("a folder the user may not write, changed", db)):
        same_as_scan(find, file, [books], name, user)
    with open(copy, "rb") as f:
        expect(f.read() == copied, "the read-only index file was written")
    expect(os.path.join(books, "b2.xls") in stored(copy), "the read-only index lost an entry")

    for command in ("update", "forget"):
        code, out, err = run([index, command, "--db", copy, books], user)
        expect(code == 2 and err == ("tavrin-index: the index is read-only: %s\n" % copy).encode(),
               "%s of a read-only index: %r %r" % (command, code, err))

    # Without the write-ahead log's shared index beside it, such an index cannot be read safely: said so, not
    # taken for another program's file.
    for suffix in ("-wal", "-shm"):
        if os.path.exists(db + suffix):
            os.remove(db + suffix)
    code, _, err = run([find, "--index=" + db, "alpha", books], user)
    expect(code == 2 and b"cannot be read without its -shm file" in err, "no -shm beside it: %r %r" % (code, err))


def main():
    find, index, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    deleted_files(find, index, work)
    read_only(find, index, work)
    for f in failures:
        print("FAIL:", f)
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
