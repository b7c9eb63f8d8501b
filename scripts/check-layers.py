#!/usr/bin/env python3
"""Fails when a library folder includes a folder that is not listed before it in README.md's "Layout".

The order is read from the README's numbered list (one folder per item, in backquotes), so that the rule the
README states and the rule this script enforces cannot drift apart. Each folder may include its own headers and
those of the folders listed before it; tests/, bench/ and fuzz/ stand on top and may include anything.

    python3 scripts/check-layers.py [REPO]

Exit status: 0 when every include keeps to the order, 1 when one does not, 2 when the list or the tree cannot be
read (a folder with sources that the list does not name counts: a new library must take its place in the list).
"""

import pathlib
import re
import subprocess
import sys

# Folders above every library; they are not checked and no library may include them.
ON_TOP = ("tests", "bench", "fuzz")
# Folders that hold no C or C++ sources of the program.
NOT_CODE = ("scripts", "docs", ".ci")
SOURCE_SUFFIXES = (".cpp", ".h", ".c")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LIST_ITEM = re.compile(r"^\s*\d+\.\s+`([A-Za-z0-9_/]+?)/?`")


def read_order(readme: pathlib.Path) -> list[str]:
    """The folders of the numbered list in the README's "Layout" section, in the order written."""
    order: list[str] = []
    in_layout = False
    for line in readme.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            in_layout = line.strip() == "## Layout"
            continue
        if in_layout:
            m = LIST_ITEM.match(line)
            if m:
                order.append(m.group(1).rstrip("/"))
    if not order:
        raise SystemExit(f"{readme}: no numbered list of folders under '## Layout'")
    duplicates = {f for f in order if order.count(f) > 1}
    if duplicates:
        raise SystemExit(f"{readme}: folders listed twice under '## Layout': {', '.join(sorted(duplicates))}")
    return order


def owner(path: str, order: list[str]) -> str | None:
    """The listed folder a repository path belongs to: the longest listed folder that holds it."""
    best = None
    for folder in order:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def source_files(top: pathlib.Path) -> list[str]:
    out = subprocess.run(["git", "-C", str(top), "ls-files", "--cached", "--others", "--exclude-standard"],
                         check=True, capture_output=True, text=True).stdout
    return [p for p in out.splitlines() if p.endswith(SOURCE_SUFFIXES)]


def main() -> int:
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    order = read_order(top / "README.md")
    rank = {folder: i for i, folder in enumerate(order)}
    faults: list[str] = []
    unlisted: set[str] = set()

    for path in source_files(top):
        first = path.split("/", 1)[0]
        if "/" not in path or first in ON_TOP or first in NOT_CODE:
            continue
        folder = owner(path, order)
        if folder is None:
            unlisted.add(str(pathlib.PurePosixPath(path).parent))
            continue
        here = pathlib.PurePosixPath(path).parent
        text = (top / path).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            if "/" not in name:
                # A header beside the file, or one that Qt's uic generates into the build folder.
                if (top / here / name).is_file() or re.fullmatch(r"ui_\w+\.h", name):
                    continue
                faults.append(f"{path}:{number}: \"{name}\" is neither beside the file nor a generated ui_*.h")
                continue
            if (top / here / name).is_file():
                target = owner(str(here / name), order)
            else:
                target = owner(name, order)
                if target is None and name.split("/", 1)[0] in ON_TOP:
                    faults.append(f"{path}:{number}: {folder}/ includes \"{name}\", from {name.split('/')[0]}/, "
                                  f"which stands above every library")
                    continue
            if target is None:
                faults.append(f"{path}:{number}: \"{name}\" is in no folder of README.md's Layout list")
            elif rank[target] > rank[folder]:
                faults.append(f"{path}:{number}: {folder}/ includes \"{name}\" from {target}/, "
                              f"which is listed after it")

    for folder in sorted(unlisted):
        print(f"{folder}/: holds sources but is not in README.md's Layout list", file=sys.stderr)
    for fault in faults:
        print(fault, file=sys.stderr)
    if unlisted:
        return 2
    if faults:
        return 1
    print(f"check-layers: {len(order)} folders, every include keeps to the order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
