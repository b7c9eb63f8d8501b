"""tavrin-find run as a user would run it on a hostile file: with a timeout, so that a hang fails the test instead
of stalling the suite, and with its exit status, its output, its messages and its peak memory."""
import os
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass


@dataclass
class Run:
    code: int
    out: bytes
    err: str
    peak_kb: int  # the child's peak resident set


def run_find(find, args, timeout=20, env=None, stdout=None):
    """Runs find with args. stdout: None to capture it, or an open file (/dev/full) or the string "closed"."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        if stdout == "closed":
            target, pre = None, lambda: os.close(1)
        else:
            target, pre = (out if stdout is None else stdout), None
        proc = subprocess.Popen([find] + list(args), stdin=subprocess.DEVNULL, stdout=target, stderr=err,
                                env=env, preexec_fn=pre)
        deadline = time.monotonic() + timeout
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                proc.send_signal(signal.SIGKILL)
                os.wait4(proc.pid, 0)
                proc.returncode = -9
                raise AssertionError(f"tavrin-find {' '.join(map(str, args))} took more than {timeout} s")
            time.sleep(0.01)
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return Run(proc.returncode, out.read(), err.read().decode("utf-8", "replace"), usage.ru_maxrss)
