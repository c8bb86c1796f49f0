#!/usr/bin/env python3
"""Copies the screenshots the manual and README.md show from a test run's
build/screens/ into docs/manual/images/: each picture images/NAME.png that the
manual's project lists comes from the end-to-end tests' manual_NAME.png. Fails,
copying nothing, when one of them is missing (run the end-to-end tests first)."""
import pathlib
import re
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
MANUAL = ROOT / "docs" / "manual"
SCREENS = ROOT / "build" / "screens"


def main():
    project = (MANUAL / "Flowtab.hhp").read_text()
    names = re.findall(r"^images/(\w+)\.png$", project, re.M)
    sources = {name: SCREENS / ("manual_%s.png" % name) for name in names}
    missing = [str(path) for path in sources.values() if not path.is_file()]
    if missing:
        print("missing screenshots (run the end-to-end tests first):\n  " + "\n  ".join(missing))
        return 1
    for name, source in sources.items():
        shutil.copyfile(source, MANUAL / "images" / ("%s.png" % name))
        print("images/%s.png <- %s" % (name, source.relative_to(ROOT)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
