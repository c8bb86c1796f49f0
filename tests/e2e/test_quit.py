#!/usr/bin/env python3
"""The Quit command ends the program with exit code 0 and leaves the settings
files: App0.dcf and Options.dcf for the user, Service.dcf in the common folder,
and Running.dcf set back to 0. The tray icon goes away."""

import os
import struct

import flowtab_e2e as e2e


def body(s):
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared")
    e2e.check(e2e.wait_until(lambda: e2e.tray_icon_rect(s),
                             e2e.STEP_DEADLINE_S, 0.5), "no tray icon before Quit")

    s.ctl("quit")
    code = launch.wait(15)
    e2e.check(code is not None, "Flowtab.exe still runs 15 s after Quit")
    e2e.check(code == 0, "Flowtab.exe ended with %d after Quit, not 0" % code)
    e2e.check(s.main_window(0) is None, "the main window is still there")

    user, common = s.user_dir(), s.common_dir()
    for directory, name, size in ((user, "App0.dcf", 25), (user, "Options.dcf", 435),
                                  (common, "Service.dcf", 1), (user, "Running.dcf", 4)):
        path = os.path.join(directory, name)
        e2e.check(e2e.file_size(path) == size,
                  "%s: %s bytes, not %d" % (path, e2e.file_size(path), size))
    e2e.check(e2e.read_u32(os.path.join(user, "Running.dcf")) == 0,
              "Running.dcf is not 0 after Quit")
    with open(os.path.join(common, "Service.dcf"), "rb") as f:
        e2e.check(f.read() == b"\0", "Service.dcf says the program ran as a service")
    with open(os.path.join(user, "App0.dcf"), "rb") as f:
        language, layout = struct.unpack("<II", f.read(8))
    e2e.check((language, layout) == (0, 1),
              "App0.dcf: language %d, layout version %d; expected 0 and 1" % (language, layout))

    e2e.check(e2e.wait_until(lambda: not e2e.tray_icon_rect(s), e2e.STEP_DEADLINE_S, 0.5),
              "the tray icon is still there after Quit")
    s.screenshot()


if __name__ == "__main__":
    e2e.main(body)
