#!/usr/bin/env python3
"""Times one command for bench/share.sh: wall seconds, seconds to its first line of output, peak resident MB.

Usage: share_time.py OUT_FILE COMMAND [ARG]...

The command's standard output goes to OUT_FILE; one line is printed: SECONDS FIRST_LINE_SECONDS PEAK_MB EXIT.
FIRST_LINE_SECONDS is "-" when the command printed nothing.
"""
import os
import sys
import time


def main():
    out_path, argv = sys.argv[1], sys.argv[2:]
    read_end, write_end = os.pipe()
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        os.dup2(write_end, 1)
        os.close(write_end)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    os.close(write_end)
    first = None
    with open(out_path, "wb") as out:
        while True:
            chunk = os.read(read_end, 1 << 16)
            if not chunk:
                break
            if first is None and b"\n" in chunk:
                first = time.monotonic() - start
            out.write(chunk)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - start
    first_text = "-" if first is None else f"{first:.3f}"
    print(f"{seconds:.3f} {first_text} {usage.ru_maxrss / 1024:.0f} {os.waitstatus_to_exitcode(status)}")


if __name__ == "__main__":
    main()
