#!/usr/bin/python3
"""Checks the running Tavrin window through the accessibility bus, as a screen reader meets it.

Run by scripts/atspi-check.sh, which starts a virtual display, a session bus with the AT-SPI registry and the
program in a folder of many hits. This client:
  1. lists every input control and list of every window of the program with its accessible name, and fails for
     one without a name;
  2. starts a folder search through the search button's action and, while it runs, keeps asking the program
     about its window: the longest wait for an answer is reported, and fails past the limit;
  3. opens a hit's workbook (a double-click on the first result row), reads cells of its grid through the table
     interface as a screen reader reads a sheet, closes the window (Escape) and times how long the program takes
     to answer again;
  4. opens the About dialog, the save dialog and the index update's dialog by keyboard and lists their controls
     the same way.
Prints one line per finding; exits 1 when something failed.
"""
import os
import subprocess
import sys
import time

import pyatspi

APP_NAME = "Tavrin"
# The longest the program may leave the client waiting while a search runs or a window closes.
ANSWER_LIMIT_S = 1.0
# How long the search of many hits may take with the client connected (without it: a fraction of a second).
SEARCH_LIMIT_S = float(os.environ.get("ATSPI_SEARCH_SECONDS", "120"))

R = pyatspi
INPUT_ROLES = {
    R.ROLE_TEXT: "text", R.ROLE_ENTRY: "entry", R.ROLE_PASSWORD_TEXT: "password",
    R.ROLE_CHECK_BOX: "check box", R.ROLE_RADIO_BUTTON: "radio button", R.ROLE_COMBO_BOX: "combo box",
    R.ROLE_LIST: "list", R.ROLE_LIST_BOX: "list box", R.ROLE_TABLE: "table", R.ROLE_TREE: "tree",
    R.ROLE_TREE_TABLE: "tree table", R.ROLE_SPIN_BUTTON: "spin button", R.ROLE_PUSH_BUTTON: "button",
    R.ROLE_SLIDER: "slider", R.ROLE_PAGE_TAB_LIST: "tab list", R.ROLE_TOGGLE_BUTTON: "toggle button",
}
# Containers whose items are data, not controls: their own name is checked, their items are not walked (a result
# list of a million rows would take the client an hour).
DATA_ROLES = {R.ROLE_LIST, R.ROLE_LIST_BOX, R.ROLE_TABLE, R.ROLE_TREE, R.ROLE_TREE_TABLE, R.ROLE_COMBO_BOX}

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text, flush=True)


def find_app(timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP_NAME:
                return app
        time.sleep(0.2)
    return None


def walk(node, path, out):
    try:
        role = node.getRole()
        name = node.name
        count = node.childCount
    except Exception as e:  # a node gone while walking
        return
    here = path + [f"{node.getRoleName()}:{name}"]
    if role in INPUT_ROLES:
        out.append((INPUT_ROLES[role], name, " / ".join(p for p in path[-2:])))
    if role in DATA_ROLES:
        return
    for i in range(count):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, here, out)


def frames(app):
    out = []
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None:
            out.append(child)
    return out


def find(node, pred, depth=0):
    if depth > 30:
        return None
    try:
        if pred(node):
            return node
        count = node.childCount
        role = node.getRole()
    except Exception:
        return None
    if role in DATA_ROLES:
        return None
    for i in range(count):
        child = node.getChildAtIndex(i)
        if child is not None:
            hit = find(child, pred, depth + 1)
            if hit is not None:
                return hit
    return None


def check_names(app, title):
    controls = []
    for frame in frames(app):
        walk(frame, [], controls)
    print(f"== {title}: {len(controls)} input controls and lists", flush=True)
    for kind, name, where in controls:
        print(f"  {kind:13} {name!r:40} in {where}")
        if not name.strip():
            fail(f"{kind} without an accessible name in {where}")
    return controls


def timed(call):
    start = time.monotonic()
    value = call()
    return value, time.monotonic() - start


def do_action(node, names):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in names:
            return action.doAction(i)
    return action.doAction(0)


def status_text(label):
    return label.name


def search_with_many_hits(app):
    main = frames(app)[0]
    keyword = find(main, lambda n: n.getRole() == R.ROLE_TEXT and "検索文字" in n.name and "サブ" not in n.name)
    folder_mode = find(main, lambda n: n.getRole() == R.ROLE_CHECK_BOX and "フォルダ" in n.name)
    search = find(main, lambda n: n.getRole() == R.ROLE_PUSH_BUTTON and n.name.startswith("検索") and "中止" not in n.name)
    status = find(main, lambda n: n.getRole() == R.ROLE_LABEL and "状態" in n.name) or None
    if keyword is None or folder_mode is None or search is None:
        fail("the keyword box, the folder check box or the search button was not found by name")
        return
    keyword.queryEditableText().setTextContents("東京都")
    for name, letters in (("開始列", "A"), ("終了列", "IV")):
        box = find(main, lambda n, name=name: n.getRole() == R.ROLE_TEXT and n.name == name)
        if box is None:
            fail(f"the column box {name} was not found by name")
            return
        box.queryEditableText().setTextContents(letters)
    if not folder_mode.getState().contains(R.STATE_CHECKED):
        do_action(folder_mode, {"Toggle", "Press", "press", "toggle"})
    time.sleep(0.3)
    start = time.monotonic()
    do_action(search, {"Press", "press", "click"})
    longest, asked, done_at = 0.0, 0, None
    # The run ends when the search button can be pressed again.
    while time.monotonic() - start < SEARCH_LIMIT_S:
        _, took = timed(lambda: (main.name, search.getState().contains(R.STATE_ENABLED)))
        longest = max(longest, took)
        asked += 1
        if asked > 3 and search.getState().contains(R.STATE_SENSITIVE) and time.monotonic() - start > 0.5:
            done_at = time.monotonic() - start
            break
        time.sleep(0.02)
    for f in frames(app)[1:]:
        texts = []
        find(f, lambda n: n.getRole() == R.ROLE_LABEL and texts.append(n.name) and False)
        fail(f"a window stands after the search: {f.getRoleName()} {f.name!r} {' '.join(texts)!r}")
    hits = find(main, lambda n: n.getRole() == R.ROLE_LABEL and "HIT" in n.name)
    print(f"== status line: {hits.name if hits is not None else '(no count)'}", flush=True)
    print(f"== search: ended after {done_at if done_at is not None else -1:.2f} s, {asked} questions, "
          f"longest answer {longest * 1000:.0f} ms", flush=True)
    if done_at is None:
        fail(f"the search did not end within {SEARCH_LIMIT_S} s with the client connected")
    if longest > ANSWER_LIMIT_S:
        fail(f"the window left the client waiting {longest:.2f} s during the search")


def open_and_close_a_workbook(app):
    main = frames(app)[0]
    results = find(main, lambda n: n.getRole() in (R.ROLE_LIST, R.ROLE_LIST_BOX, R.ROLE_TABLE) and "検索結果" in n.name)
    if results is None:
        fail("the result list was not found by name")
        return
    # A double-click on the first row, where the client says it stands on the screen.
    row = results.getChildAtIndex(0) if results.childCount > 0 else None
    if row is None:
        fail("the result list shows the client no row")
        return
    box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = box.x + min(box.width // 2, 40), box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1"],
                   check=False)
    window = None
    end = time.time() + 20
    while time.time() < end and window is None:
        for f in frames(app):
            if "[読み取り専用]" in f.name:
                window = f
        time.sleep(0.2)
    if window is None:
        fail("Enter on the result list opened no workbook window")
        return
    check_names(app, "with a workbook window")
    grid = find(window, lambda n: n.getRole() in (R.ROLE_TABLE, R.ROLE_TREE_TABLE))
    read = 0
    if grid is not None:
        table = grid.queryTable()
        rows, columns = table.nRows, table.nColumns
        print(f"== workbook grid {grid.name!r}: {rows} x {columns} exposed", flush=True)
        for r in range(min(rows, 1000)):
            for c in range(min(columns, 20)):
                cell = table.getAccessibleAt(r, c)
                if cell is not None:
                    cell.name
                    read += 1
    else:
        fail("the workbook window shows no table to the client")
    print(f"== read {read} cells through the table interface", flush=True)
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    gone = None
    longest = 0.0
    while time.monotonic() - start < 60:
        names, took = timed(lambda: [f.name for f in frames(app)])
        longest = max(longest, took)
        if not any("[読み取り専用]" in n for n in names):
            gone = time.monotonic() - start
            break
        time.sleep(0.02)
    print(f"== close: the window was gone after {gone if gone is not None else -1:.2f} s, longest answer "
          f"{longest * 1000:.0f} ms", flush=True)
    if gone is None or gone > ANSWER_LIMIT_S or longest > ANSWER_LIMIT_S:
        fail("closing the workbook window held the program")


def open_the_dialogs(app):
    """Each menu item that opens a dialog, chosen by keyboard as a screen reader's user chooses it (the client's
    own action on a menu item waits for the modal dialog to close before it answers): the dialog's controls named
    too, and the dialog closed again by Escape."""
    main = frames(app)[0]
    # A click on the status line gives the window the keyboard (there is no window manager to give it).
    status = find(main, lambda n: n.getRole() == R.ROLE_LABEL and "HIT" in n.name)
    if status is None:
        fail("the status line was not found")
        return
    box = status.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for label, keys in (("バージョン情報", ["alt+h", "a"]), ("検索結果を保存", ["alt+f", "Down", "Return"]),
                        ("インデックスを更新", ["alt+f", "Down", "Down", "Down", "Return"])):
        subprocess.run(["xdotool", "mousemove", str(box.x + 5), str(box.y + box.height // 2), "click", "1"],
                       check=False)
        time.sleep(0.3)
        before = len(frames(app))
        for key in keys:
            subprocess.run(["xdotool", "key", key], check=False)
            time.sleep(0.3)
        end = time.time() + 10
        while time.time() < end and len(frames(app)) <= before:
            time.sleep(0.1)
        if len(frames(app)) <= before:
            fail(f"the menu item {label} opened no dialog")
            subprocess.run(["xdotool", "key", "Escape"], check=False)
            continue
        time.sleep(0.5)
        if any("[読み取り専用]" in f.name for f in frames(app)):
            fail(f"the keys for {label} opened a workbook instead")
        check_names(app, f"with the dialog of {label}")
        subprocess.run(["xdotool", "key", "Escape"], check=False)
        end = time.time() + 10
        while time.time() < end and len(frames(app)) > before:
            time.sleep(0.1)
        if len(frames(app)) > before:
            fail(f"Escape did not close the dialog of {label}")


def main():
    app = find_app()
    if app is None:
        print("FAIL the program did not appear on the accessibility bus", flush=True)
        return 1
    check_names(app, "the main window")
    search_with_many_hits(app)
    open_and_close_a_workbook(app)
    open_the_dialogs(app)
    print("== " + ("ok" if not failures else f"{len(failures)} failed"), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
