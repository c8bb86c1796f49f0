#!/usr/bin/env python3
"""The Statistics page after a replayed capture: the main dialog opened on its
Statistics tab shows the day's traffic; "Internet" (the first Filter of the list)
chosen alone and the Daily table
exported through "Export..." and the save dialog, by mouse and keys, gives a CSV
file that Python's csv module reads, whose row for today holds exactly the bytes
Internet counted of the replay, download and upload, and their sum."""

import csv
import datetime
import os

import flowtab_e2e as e2e
from flowtab_e2e import control_rect, click, wait_front, dialog_open
import test_replay as replay
import traffic as t

FRAMEWORK_COMMAND = 0x83ED
STATISTICS_COMMAND = 1060
FILTER_LIST = 1038
PERIOD_TABS = 4301
EXPORT = 4306
EXPORT_FILE = r"C:\e2e data\daily export.csv"


def period_bounds(text):
    """The first and the last hour of an exported period text."""
    first, last = (part.strip() for part in text.split(" - "))
    return (datetime.datetime.strptime(first, "%d.%m.%Y %H:%M"),
            datetime.datetime.strptime(last, "%d.%m.%Y %H:%M"))


def body(s):
    t.keep_clear_of_hour_change(90)
    this = t.local_addresses(s)[0]
    rows = replay.packets(this)
    t.write_pcap(s.unix_path(replay.REPLAY_FILE), [row[1] for row in rows], replay.SNAP_BYTES)
    upload, download = replay.expected_counts(rows)["Internet"]

    launch = s.start_flowtab("/replay", replay.REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    s.close_first_start_dialog()
    e2e.check(e2e.wait_until(lambda: not dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "the first dialog stayed")

    def counted():
        if s.ctl_call("send", str(replay.WM_QUERYENDSESSION), "0", "0")[0] != 0:
            return False
        return list(t.hour_counter(os.path.join(s.user_dir(), "Internet.flt"))) == [upload,
                                                                                     download]
    e2e.check(e2e.wait_until(lambda: counted() or not launch.running(), 30, 0.25) and
              launch.running(), "the replay was not counted: %s" % launch.output())

    # The Statistics command opens the main dialog on its page.
    s.ctl("post", str(FRAMEWORK_COMMAND), str(STATISTICS_COMMAND), "0")
    e2e.check(e2e.wait_until(lambda: dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.3), "Statistics opened nothing")
    wait_front(s, "Flowtab")
    control_rect(s, PERIOD_TABS, 5000)
    # A plain click on the first Filter, Internet, chooses it alone.
    click(s, FILTER_LIST, dx=30, dy=6)
    s.screenshot("statistics_page_daily_e2e")
    s.screenshot("manual_statistics_page", s.window_rect("Flowtab"))

    export = s.unix_path(EXPORT_FILE)
    click(s, EXPORT)
    wait_front(s, "Save As")
    e2e.keys(s, "ctrl+a")
    e2e.type_text(s, EXPORT_FILE)
    e2e.keys(s, "Return")
    e2e.check_shown(s, e2e.wait_until(lambda: os.path.exists(export) and os.path.getsize(export) > 0,
                                      10, 0.2),
                    "Export wrote no %s" % EXPORT_FILE, "statistics_page-failed")
    wait_front(s, "Flowtab")

    with open(export, newline="") as f:
        text = f.read()
    e2e.check(text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""),
              "the export's lines do not end with CR LF: %r" % text[:200])
    header = text.split("\r\n", 1)[0]
    e2e.check(header.startswith("Period") and "Download" in header,
              "the export's header is %r" % header)
    separator = header[len("Period"):header.index("Download")]
    table = list(csv.reader(text.splitlines(), delimiter=separator))
    e2e.check(table[0] == ["Period", "Download", "Upload", "Sum"],
              "the header reads %r" % table[0])
    now = datetime.datetime.now()
    today = [row for row in table[1:] if period_bounds(row[0])[0] <= now <=
             period_bounds(row[0])[1] + datetime.timedelta(minutes=1)]
    e2e.check(len(today) == 1, "no one row of the export holds now (%s): %r" % (now, table))
    row = today[0]
    want = [str(download), str(upload), str(download + upload)]
    e2e.check(row[1:] == want, "today's row %r, not the replay's Internet bytes %r" % (row, want))

    click(s, 2)  # Cancel
    e2e.check(e2e.wait_until(lambda: not dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "Cancel left the dialog open")
    s.ctl("quit")
    code = launch.wait(15)
    e2e.check(code == 0, "Flowtab.exe ended with %r after Quit, not 0" % code)


if __name__ == "__main__":
    e2e.main(body)
