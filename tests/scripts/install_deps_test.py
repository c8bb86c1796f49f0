#!/usr/bin/env python3
"""Runs tools/install-deps.sh as a fresh machine would see it, with no network.

Stand-ins in front of PATH: dpkg-query reports every package missing, id answers
the user id the case asks for, and apt-get, sudo and debconf-set-selections only
record their arguments (and what came on standard input). The recorded commands
must be exactly the expected ones, as root and as a normal user.
"""
import os
import pathlib
import re
import stat
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "tools" / "install-deps.sh"

RECORDER = """#!/bin/sh
{ printf '%s' "$(basename "$0")"; for a in "$@"; do printf ' %s' "$a"; done; printf '\\n'; } >>"$FAKE_LOG"
case " $(basename "$0") $* " in *" debconf-set-selections "*) sed 's/^/  stdin: /' >>"$FAKE_LOG" ;; esac
exit 0
"""


def write_tool(directory, name, body):
    path = directory / name
    path.write_text(body)
    path.chmod(path.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def packages_of_script():
    """The package list as the script itself spells it, in order."""
    probe = subprocess.run(
        ["bash", "-c", 'source <(sed -n "/^packages=(/,/^)/p" "$1"); printf "%s\\n" "${packages[@]}"',
         "_", str(SCRIPT)], capture_output=True, text=True, check=True)
    return probe.stdout.split()


def run_as(user_id):
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        bin_dir = scratch / "bin"
        bin_dir.mkdir()
        log = scratch / "commands.log"
        log.write_text("")
        write_tool(bin_dir, "dpkg-query", "#!/bin/sh\nexit 1\n")
        write_tool(bin_dir, "id", f'#!/bin/sh\n[ "$1" = -u ] && echo {user_id}\n')
        for tool in ("apt-get", "sudo", "debconf-set-selections"):
            write_tool(bin_dir, tool, RECORDER)
        env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", FAKE_LOG=str(log))
        result = subprocess.run(["bash", str(SCRIPT)], env=env, capture_output=True, text=True)
        return result, log.read_text().splitlines()


def expected_commands(prefix, packages):
    env = ["env", "DEBIAN_FRONTEND=noninteractive"]
    # Through sudo the recorder sees sudo's own arguments; as root, env runs the tool.
    lead = " ".join(prefix + env) + " " if prefix else ""
    return [
        f"{lead}debconf-set-selections" if prefix else "debconf-set-selections",
        "  stdin: wireshark-common wireshark-common/install-setuid boolean false",
        f"{lead}apt-get update -qq" if prefix else "apt-get update -qq",
        (f"{lead}apt-get" if prefix else "apt-get") + " install -y -qq --no-install-recommends "
        + " ".join(packages),
    ]


def main():
    packages = packages_of_script()
    failures = 0
    for label, user_id, prefix in (("root", 0, []), ("normal user", 1000, ["sudo"])):
        result, commands = run_as(user_id)
        want = expected_commands(prefix, packages)
        if result.returncode != 0 or commands != want:
            failures += 1
            print(f"as {label}: exit {result.returncode}\n{result.stderr}", file=sys.stderr)
            print("recorded:\n  " + "\n  ".join(commands), file=sys.stderr)
            print("expected:\n  " + "\n  ".join(want), file=sys.stderr)
    # No package may be pinned to one release's version of a compiler.
    pinned = [p for p in packages if re.search(r"(clang|llvm|gcc|g\+\+)[-a-z]*-\d+", p)]
    if pinned:
        failures += 1
        print(f"packages named for one release: {pinned}", file=sys.stderr)
    if "shellcheck" not in packages:
        failures += 1
        print("shellcheck is not among the packages", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
