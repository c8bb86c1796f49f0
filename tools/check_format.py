#!/usr/bin/env python3
"""Fails when a C or C++ file of the tree is not as clang-format writes it.

Usage: check_format.py [<root> [<clang-format>]]. Reads every .c, .cpp and .h
file under the root's src, tests, bench and tools folders with the root's
.clang-format and names each file that clang-format would change; exit status 1
then, 0 when every file is formatted, 2 when clang-format cannot run.
"""
import os
import subprocess
import sys

FOLDERS = ("src", "tests", "bench", "tools")
EXTENSIONS = (".c", ".cpp", ".h")


def sources(root):
    for folder in FOLDERS:
        for directory, subdirectories, files in os.walk(os.path.join(root, folder)):
            subdirectories.sort()
            for name in sorted(files):
                if name.endswith(EXTENSIONS):
                    yield os.path.join(directory, name)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    clang_format = sys.argv[2] if len(sys.argv) > 2 else "clang-format"
    files = list(sources(root))
    unformatted = []
    # In batches, so that a command line never grows past the system's limit.
    for start in range(0, len(files), 100):
        batch = files[start:start + 100]
        try:
            run = subprocess.run([clang_format, "--dry-run", "--Werror", "--style=file"] + batch,
                                 capture_output=True, text=True)
        except OSError as error:
            print("check_format: %s cannot run: %s" % (clang_format, error))
            return 2
        if run.returncode == 0:
            continue
        named = [path for path in batch if (path + ":") in run.stderr]
        if not named:  # clang-format failed without naming a file: say what it said
            print(run.stderr)
            return 2
        unformatted += named
    for path in unformatted:
        print("not formatted: %s" % os.path.relpath(path, root))
    print("check_format: %d files, %d not formatted" % (len(files), len(unformatted)))
    return 1 if unformatted else 0


if __name__ == "__main__":
    sys.exit(main())
