#!/usr/bin/env python3
"""Without the installation record the program refuses to start: it shows
"Error initializing the application!" in a message box captioned Flowtab and,
once that is closed, ends with exit code 5000, writing no settings anywhere."""

import os

import flowtab_e2e as e2e


def dcf_files(root):
    found = []
    for directory, _, files in os.walk(root):
        found += [os.path.join(directory, f) for f in files if f.lower().endswith(".dcf")]
    return sorted(found)


def body(s):
    code, output = s.wine("reg", "delete", r"HKLM\Software\Velkaris", "/v", "Flowtab", "/f")
    e2e.check(code == 0, "could not delete the installation record: %s" % output)
    e2e.check(not s.record()["present"], "the installation record is still there")
    drive_c = s.unix_path("C:\\")
    before = dcf_files(drive_c)

    launch = s.start_flowtab()
    code, lines = s.ctl_call("msgbox", "20000", timeout_s=40)
    shot = s.screenshot()
    e2e.check(code == 0, "no message box captioned Flowtab appeared (see %s)" % shot)
    e2e.check(lines == ["Error initializing the application!"],
              "the message box says %r" % lines)
    e2e.check(s.main_window(0) is None, "a main window exists although the start failed")

    s.ctl("press", "1")
    code = launch.wait(10)
    e2e.check(code is not None, "Flowtab.exe still runs 10 s after OK")
    e2e.check(code == 5000, "Flowtab.exe ended with %d, not 5000" % code)
    written = [f for f in dcf_files(drive_c) if f not in before]
    e2e.check(not written, "the failed start wrote settings files: %s" % written)


if __name__ == "__main__":
    e2e.main(body)
