#!/usr/bin/env python3
"""The small dialogs of the main dialog's pages open the manual at their page's
topic, by their Help button and by F1: "Add Interfaces" and "Add Tray Icon" of the
Options page, "Graph Style" and "Add Filters" of the Graphs page and "Advanced SMTP
Server Options" of the Notifications page; Cancel then closes each of them. (The
Filters page's rule editors are tested in process, tests/win/filters_page_test.cpp.)
The viewer's start is checked as in test_help.py."""

import flowtab_e2e as e2e
from flowtab_e2e import click, keys, wait_front, dialog_open
from test_help import FRAMEWORK_COMMAND, HELP_BUTTON, opened_topic

CANCEL = 2
EMAIL_HELP = 3908  # the Help button of "Advanced SMTP Server Options"
NOTIFICATION_LIST = 4800
SEND_EMAIL = 4813

# (page command, button that opens the dialog, its caption, "F1" or "button", topic)
DIALOGS = [
    (1040, 1180, "Add Interfaces", "F1", "Options.htm"),
    (1040, 1184, "Add Tray Icon", "button", "Options.htm"),
    (1055, 1006, "Graph Style", "F1", "Graphs.htm"),
    (1055, 1003, "Add Filters", "button", "Graphs.htm"),
    (1100, 4815, "Advanced SMTP Server Options", "F1", "Notifications.htm"),
    (1100, 4815, "Advanced SMTP Server Options", "button", "Notifications.htm"),
]


def closed(s, caption):
    return s.window_rect(caption) is None


def body(s):
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    e2e.check(e2e.wait_until(lambda: dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "the first start did not open the main dialog")

    for page, opener, caption, how, topic in DIALOGS:
        s.ctl("post", str(FRAMEWORK_COMMAND), str(page), "0")
        wait_front(s, "Flowtab")
        if opener == 4815 and how == "F1":
            # "Advanced..." needs a notification with "Send email" on; Cancel at the
            # end drops the change.
            click(s, NOTIFICATION_LIST, dx=30, dy=6)
            click(s, SEND_EMAIL, dx=6)
        click(s, opener)
        wait_front(s, caption)
        if how == "F1":
            keys(s, "F1")
        else:
            click(s, EMAIL_HELP if opener == 4815 else HELP_BUTTON)
        what = "%s in %r" % (how, caption)
        got = opened_topic(s, what)
        e2e.check(got == topic, "%s opened %r, not %s" % (what, got, topic))
        # The viewer may have kept the activation: Cancel is clicked on the dialog
        # wherever the focus is.
        s.ctl("--title", caption, "press", str(CANCEL))
        e2e.check(e2e.wait_until(lambda: closed(s, caption), e2e.STEP_DEADLINE_S, 0.3),
                  "Cancel did not close %r" % caption)

    click(s, CANCEL)
    e2e.check(e2e.wait_until(lambda: not dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "Cancel left the dialog open")
    s.ctl("quit")
    e2e.check(launch.wait(20) == 0, "Flowtab did not end with 0 after Quit")


if __name__ == "__main__":
    e2e.main(body)
