#!/usr/bin/env python3
"""Device names are never opened as files. COM1.flt and AUX.gph in the data
folder used to make the loader open the serial port and the auxiliary device:
no window, no message, no Quit. Now the start goes on, and one message names
each refused file with its reason; the next start, with the same files still
there, does not tell them again. "/replay COM1" used to hang the same way; now
the start says that the file cannot be played, and why, and ends with its code."""

import os

import flowtab_e2e as e2e

RECORD_BYTES = {"flt": 9730, "gph": 62921}
REPLAY_FILE_REFUSED = 5008


def start_and_quit(s, message_expected, shot_name):
    """Starts the program without arguments; returns the lines of the message box
    it showed (None when it showed none), after pressing its OK; then quits."""
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    code, lines = s.ctl_call("msgbox", "60000" if message_expected else "3000", timeout_s=90)
    shot = s.screenshot(shot_name)
    if code == 0:
        s.ctl("press", "1")
        e2e.check(e2e.wait_until(lambda: s.ctl_call("msgbox")[0] != 0, e2e.STEP_DEADLINE_S, 0.2),
                  "the message box stayed open after OK (see %s)" % shot)
    s.ctl("quit")
    exit_code = launch.wait(e2e.STEP_DEADLINE_S)
    e2e.check(exit_code == 0, "Flowtab.exe ended with %s after Quit, not 0" % exit_code)
    return lines if code == 0 else None


def body(s):
    folder = s.user_dir()
    os.makedirs(folder, exist_ok=True)
    # Not a first start: no main dialog over the message.
    s.ctl("options", r"C:\ProgramData\Flowtab\%s\Options.dcf" % s.user)
    for name in ("COM1.flt", "AUX.gph"):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes(RECORD_BYTES[name.rsplit(".", 1)[1]]))

    lines = start_and_quit(s, True, "device_names_refused")
    e2e.check(lines is not None, "the start named no refused file")
    text = "\n".join(lines)
    for name in ("COM1.flt", "AUX.gph"):
        e2e.check("%s: its name is a device's, not a file's" % name in text,
                  "the message does not name %s as a device: %r" % (name, text))
    for name in ("COM1.flt", "AUX.gph"):
        e2e.check(os.path.getsize(os.path.join(folder, name)) == RECORD_BYTES[name[-3:]],
                  "%s was changed" % name)

    lines = start_and_quit(s, False, "device_names_again")
    e2e.check(lines is None, "the second start told the same files again: %s" % lines)

    launch = s.start_flowtab("/replay", "COM1")
    code, lines = s.ctl_call("msgbox", "60000", timeout_s=90)
    shot = s.screenshot()
    e2e.check(code == 0, "/replay COM1 showed no message (see %s): %s" % (shot, launch.output()))
    e2e.check(lines and lines[0] == "The capture file COM1 cannot be played: it names a device, "
              "not a file.", "/replay COM1 says %r" % lines)
    s.ctl("press", "1")
    code = launch.wait(e2e.STEP_DEADLINE_S)
    e2e.check(code == REPLAY_FILE_REFUSED, "/replay COM1 ended with %s, not %d"
              % (code, REPLAY_FILE_REFUSED))


if __name__ == "__main__":
    e2e.main(body)
