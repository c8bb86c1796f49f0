#!/usr/bin/env python3
"""tools/check_format.py against a tree of the test's making with the project's
.clang-format: a formatted tree passes, and one unformatted file among formatted
ones fails the check and is the one file named."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "tools" / "check_format.py"

FORMATTED = "int Add(int a, int b) {\n  return a + b;\n}\n"
# Two statements on a line and a misplaced brace: what clang-format rewrites.
UNFORMATTED = "int Sub(int a,int b)\n{\nint c=a-b; return c;\n}\n"


def check(tree):
    return subprocess.run([sys.executable, str(CHECK), str(tree)], capture_output=True, text=True)


def main():
    with tempfile.TemporaryDirectory() as scratch:
        tree = pathlib.Path(scratch)
        shutil.copy(ROOT / ".clang-format", tree / ".clang-format")
        (tree / "src" / "unit").mkdir(parents=True)
        (tree / "tests").mkdir()
        (tree / "src" / "unit" / "add.cpp").write_text(FORMATTED)
        (tree / "tests" / "add.h").write_text("#pragma once\n\n" + FORMATTED)
        clean = check(tree)
        if clean.returncode != 0:
            print("a formatted tree failed:\n" + clean.stdout + clean.stderr)
            return 1
        (tree / "src" / "unit" / "sub.cpp").write_text(UNFORMATTED)
        dirty = check(tree)
        named = [l for l in dirty.stdout.splitlines() if l.startswith("not formatted: ")]
        if dirty.returncode != 1 or named != ["not formatted: src/unit/sub.cpp"]:
            print("an unformatted file was not caught (exit %d):\n%s%s" %
                  (dirty.returncode, dirty.stdout, dirty.stderr))
            return 1
    print("check_format passes a formatted tree and names the one unformatted file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
