"""tavrin-find run on crafted files with a timeout, so that a hang fails the test instead of stalling the suite, and
optionally within an address-space limit (RLIMIT_AS, as `prlimit --as` sets it), set in the child only."""
import os
import resource
import signal
import subprocess
import tempfile
from dataclasses import dataclass


@dataclass
class Run:
    code: int  # the exit status, or minus the signal that ended it (-6 for an abort)
    out: str
    err: str


def run_find(find, args, timeout=60, address_space=None, env=None):
    def limit():
        if address_space is not None:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([find] + list(args), stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                preexec_fn=limit, env=env)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            raise AssertionError(f"tavrin-find {' '.join(map(str, args))} took more than {timeout} s")
        out.seek(0)
        err.seek(0)
        return Run(proc.returncode, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace"))


def column_letters(n):
    s = ""
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def hit_cells(tsv):
    """The hits of a tsv run as "SHEET<TAB>REF" (A1 form), in their order."""
    cells = []
    for line in tsv.splitlines():
        _, sheet, column, row, _ = line.split("\t", 4)
        cells.append(f"{sheet}\t{column_letters(int(column))}{row}")
    return cells
