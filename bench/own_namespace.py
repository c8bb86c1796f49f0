"""Runs a benchmark script in a network namespace of its own, with only its own
loopback link up, so that what other programs on the machine send over their
loopback neither reaches the measured program's capture nor inflates its idle
figures."""

import os
import shutil
import subprocess
import sys

INSIDE = "FLOWTAB_BENCH_NETNS"


def name():
    """The namespace this script runs in, or None."""
    return os.environ.get(INSIDE)


def run_inside(tag):
    """None when the script already runs in its namespace, or cannot have one (it
    then goes on where it is, and says so); otherwise runs the script again in a
    new namespace and returns its exit status, the namespace deleted afterwards."""
    if name():
        return None
    if os.geteuid() != 0 or not shutil.which("ip"):
        print("%s: no network namespace without root and ip(8); measuring on the "
              "machine's own loopback" % tag, flush=True)
        return None
    namespace = "flowtab-%s-%d" % (tag, os.getpid())
    subprocess.run(["ip", "netns", "add", namespace], check=True)
    try:
        subprocess.run(["ip", "netns", "exec", namespace, "ip", "link", "set", "lo", "up"],
                       check=True)
        env = dict(os.environ)
        env[INSIDE] = namespace
        script = [sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
        return subprocess.run(["ip", "netns", "exec", namespace] + script, env=env).returncode
    finally:
        subprocess.run(["ip", "netns", "del", namespace], capture_output=True)
