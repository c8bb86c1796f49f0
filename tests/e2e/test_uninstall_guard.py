#!/usr/bin/env python3
"""Uninstall.exe /S /REMOVEDATA removes only a data folder named for the product:
with a record whose data directory is empty, a drive root, the folder above the
data folder, or a path that names Flowtab but leads above it, the uninstall runs
to its end and removes nothing of the data."""

import os

import flowtab_e2e as e2e
import installs

RECORD_KEY = r"HKLM\Software\Velkaris"
CASES = ("", "C:\\", r"C:\ProgramData", "C:\\ProgramData\\Flowtab\\..\\", "ProgramData\\Flowtab")


def record_image(data_dir):
    image = bytearray(540)
    install = installs.INSTALL.encode("ascii")
    image[16:16 + len(install)] = install
    image[276:276 + len(data_dir)] = data_dir.encode("ascii")
    return bytes(image)


def body(s):
    kept = [os.path.join(s.common_dir(), "marker.txt"),
            s.unix_path(r"C:\ProgramData\Sibling\keep.txt")]
    for path in kept:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"keep\r\n")
    for data_dir in CASES:
        installs.setup(s)
        code, output = s.wine("reg", "add", RECORD_KEY, "/v", "Flowtab", "/t", "REG_BINARY",
                              "/d", record_image(data_dir).hex(), "/f")
        e2e.check(code == 0, "the record was not replaced: %s" % output)
        installs.check_record(s, per_user=0, data_dir=data_dir)
        installs.uninstall(s, "/REMOVEDATA")
        gone = [p for p in kept if not os.path.isfile(p)]
        e2e.check(not gone, "with the data directory %r the uninstaller removed %s"
                  % (data_dir, gone))


if __name__ == "__main__":
    e2e.main(body)
