#!/usr/bin/env python3
"""The manual opens where the user asks for help, with the installed Flowtab.chm
and the viewer Windows has for it (under Wine its hh.exe, which opens a window of
the manual but draws no page: so the test checks that the viewer's window appears
and which topic the program asked it for, from the viewer's command line).

On each of the eight pages of the main dialog the F1 key opens that page's topic,
and so does the dialog's Help button; the About box's Help asks the main window for
the manual, which opens at its start page (no topic); the tray menu's Help opens
the start page while the dialog is closed. The small dialogs' Help buttons and F1
are in test_help_dialogs.py."""

import os

import flowtab_e2e as e2e
from flowtab_e2e import click, keys, wait_front, dialog_open

FRAMEWORK_COMMAND = 0x83ED
HELP_COMMAND = 1000
# The page commands, in tab order, and the topic each page's help opens.
PAGES = [(1040, "Options.htm"), (1050, "Filters.htm"), (1055, "Graphs.htm"),
         (1060, "Statistics.htm"), (1070, "Details.htm"), (1080, "Stopwatch.htm"),
         (1090, "Alerts.htm"), (1100, "Notifications.htm")]
HELP_BUTTON = 9
ABOUT_BUTTON = 202
VIEWER_CLASS = "HH Parent"
MANUAL_TITLE = "Flowtab Manual"
# The installed manual as the launcher names it: the short form of the program
# folder's path, the file name kept.
MANUAL_END = "\\Flowtab\\Flowtab.chm"


def viewer_processes(s):
    """{unix pid: [argument, ...]} of the prefix's hh.exe processes."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if (argv and argv[0].lower().endswith("\\hh.exe")
                and ("WINEPREFIX=" + s.prefix).encode() in environment):
            found[int(pid)] = argv[1:]
    return found


def viewer_windows(s):
    """Windows process ids of the visible viewer windows showing the manual."""
    return [int(l.split()[2]) for l in s.ctl_call("windows")[1]
            if 'class "%s"' % VIEWER_CLASS in l and l.endswith('text "%s"' % MANUAL_TITLE)
            and " visible 1 " in l]


def opened_topic(s, what):
    """Waits for the viewer the program starts; returns the topic it was given ("" for
    the start page) once its window shows, then ends it."""
    started = e2e.wait_until(lambda: viewer_processes(s), e2e.STEP_DEADLINE_S, 0.2)
    e2e.check_shown(s, started, "%s started no viewer" % what, "help-failed")
    windows = e2e.wait_until(lambda: viewer_windows(s), e2e.STEP_DEADLINE_S, 0.2)
    e2e.check_shown(s, windows, "%s: the viewer showed no window of the manual" % what,
                    "help-failed")
    arguments = [a for argv in started.values() for a in argv]
    e2e.check(len(started) == 1 and len(arguments) == 1,
              "%s: viewers started with %s, not one with one argument" % (what, started))
    for pid in windows:
        s.ctl("kill", str(pid))
    e2e.check(e2e.wait_until(lambda: not viewer_processes(s), e2e.STEP_DEADLINE_S, 0.2),
              "%s: the viewer did not end" % what)
    manual, _, topic = arguments[0].partition("::/")
    e2e.check(manual.endswith(MANUAL_END) and "~" in manual,
              "%s: the viewer was given %r, not the installed manual's short path"
              % (what, arguments[0]))
    return topic


def body(s):
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    e2e.check(e2e.wait_until(lambda: dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "the first start did not open the main dialog")

    for command, topic in PAGES:
        s.ctl("post", str(FRAMEWORK_COMMAND), str(command), "0")
        wait_front(s, "Flowtab")
        keys(s, "F1")
        got = opened_topic(s, "F1 on the page of %s" % topic)
        e2e.check(got == topic, "F1 on the page of %s opened %r" % (topic, got))

    # The Help button, on the page the dialog shows now (the click activates it).
    click(s, HELP_BUTTON)
    got = opened_topic(s, "Help on the Notifications page")
    e2e.check(got == "Notifications.htm", "Help on the Notifications page opened %r" % got)

    # The About box asks for the manual; it opens at its start page.
    click(s, ABOUT_BUTTON)
    wait_front(s, "About Flowtab")
    click(s, HELP_BUTTON)
    got = opened_topic(s, "Help in the About box")
    e2e.check(got == "", "Help in the About box opened the topic %r, not the start page" % got)
    s.ctl("--title", "About Flowtab", "press", "1")
    e2e.check(e2e.wait_until(lambda: s.ctl_call("--title", "About Flowtab", "msgbox", "200")[0]
                             != 0, e2e.STEP_DEADLINE_S, 0.3), "the About box did not close")

    # With the dialog closed, the program's Help command has no page to go to.
    click(s, 2)  # Cancel
    e2e.check(e2e.wait_until(lambda: not dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "Cancel left the dialog open")
    s.ctl("post", str(FRAMEWORK_COMMAND), str(HELP_COMMAND), "0")
    got = opened_topic(s, "the Help command")
    e2e.check(got == "", "the Help command without the dialog opened the topic %r" % got)

    s.ctl("quit")
    e2e.check(launch.wait(20) == 0, "Flowtab did not end with 0 after Quit")


if __name__ == "__main__":
    e2e.main(body)
