#!/usr/bin/env python3
"""With "Start with Windows" set, Quit asks "Are you sure you want to quit the
program?": Cancel keeps the program running (and a second Quit meanwhile is held
back), OK ends it with exit code 0."""

import os

import flowtab_e2e as e2e

QUESTION = "Are you sure you want to quit the program?"


def body(s):
    # Default Options with "Start with Windows" (the record's first byte) set.
    options = os.path.join(s.user_dir(), "Options.dcf")
    os.makedirs(s.user_dir(), exist_ok=True)
    s.ctl("options", "C:\\options.dcf")
    with open(s.unix_path("C:\\options.dcf"), "rb") as f:
        image = bytearray(f.read())
    e2e.check(len(image) == 435, "flowtab_ctl options wrote %d bytes" % len(image))
    image[0] = 1
    with open(options, "wb") as f:
        f.write(image)

    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared")

    s.ctl("quit")
    code, lines = s.ctl_call("msgbox", "20000", timeout_s=40)
    shot = s.screenshot()
    e2e.check(code == 0, "Quit asked nothing (see %s)" % shot)
    e2e.check(lines == [QUESTION], "the question reads %r" % lines)
    s.ctl("quit")  # held back while the question is open
    s.ctl("press", "2")
    e2e.check(launch.wait(3) is None, "Cancel ended the program")
    e2e.check(s.main_window(0) is not None, "the main window went away after Cancel")

    s.ctl("quit")
    code, lines = s.ctl_call("msgbox", "20000", timeout_s=40)
    e2e.check(code == 0 and lines == [QUESTION], "the second Quit asked %r" % lines)
    s.ctl("press", "1")
    code = launch.wait(15)
    e2e.check(code == 0, "OK ended the program with %r, not 0" % code)


if __name__ == "__main__":
    e2e.main(body)
