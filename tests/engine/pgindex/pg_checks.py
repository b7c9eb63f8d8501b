"""What the team index's test scripts share: failed checks gathered rather than stopping at the first, and psql."""
import subprocess
import sys

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def psql(uri, sql):
    out = subprocess.run(["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", uri, "-c", sql],
                         check=True, capture_output=True, text=True)
    return out.stdout.strip()
