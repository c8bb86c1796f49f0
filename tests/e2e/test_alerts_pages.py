#!/usr/bin/env python3
"""The Alerts page as a user meets it: with two alerts placed in the data folder
(one of them disabled) and their notification, the tray menu's "Alerts" row opens
the main dialog on the Alerts page, which lists both, the disabled one with
" (disabled)". A click on the enabled one and on "Enabled" shows it disabled at
once; after OK its file says so and keeps the rest of its definition."""

import os
import struct

import flowtab_e2e as e2e
import test_alerts as alerts
import test_options_dialog as dialog

ALERT_LIST = 4700
ALERT_ENABLED = 1219
ALERT_REACH_AMOUNT = 4704


def place(s, file_name, data):
    with open(os.path.join(s.user_dir(), file_name), "wb") as f:
        f.write(data)


def read(s, file_name):
    with open(os.path.join(s.user_dir(), file_name), "rb") as f:
        return f.read()


def listed(s):
    code, lines = s.ctl_call("list-items", str(ALERT_LIST), "3000")
    return lines if code == 0 else None


def body(s):
    os.makedirs(s.user_dir(), exist_ok=True)
    place(s, "Quota.alt", alerts.alert_record("Quota", "Internet", "Mail ops", 1024))
    night = bytearray(alerts.alert_record("Night watch", "LAN", "Mail ops", 1024))
    night[260] = 0  # disabled
    place(s, "Night watch.alt", bytes(night))
    place(s, "Mail ops.ntf", alerts.notification_record("Mail ops", "", "", "Quota reached"))

    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    s.close_first_start_dialog()

    rect = e2e.wait_until(lambda: e2e.tray_icon_rect(s), e2e.STEP_DEADLINE_S, 0.5)
    e2e.check(rect is not None, "the program icon does not show in the tray")
    menu = e2e.open_tray_menu(s, rect)
    rows = [row for row in e2e.menu_rows(menu) if row[0].startswith("Alerts")]
    e2e.check(rows, "the tray menu has no Alerts row: %s" % [r[0] for r in e2e.menu_rows(menu)])
    _, row_x, row_y = rows[0]
    e2e.xdotool(s, "mousemove", str(row_x), str(row_y), "click", "1")
    e2e.check(e2e.wait_until(lambda: dialog.dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "the Alerts row opened no main dialog")
    dialog.wait_front(s, "Flowtab")

    items = e2e.wait_until(lambda: listed(s), e2e.STEP_DEADLINE_S, 0.3)
    shot = s.screenshot("alerts_page_e2e")
    e2e.check(sorted(items or []) == ["Night watch (disabled)", "Quota"],
              "the Alerts page lists %s (see %s)" % (items, shot))

    # The list keeps the files' order; its rows are 13 pixels high at 96 dpi.
    index = items.index("Quota")
    lx, ly, lw, lh = dialog.control_rect(s, ALERT_LIST)
    e2e.xdotool(s, "mousemove", str(lx + 30), str(ly + 3 + 13 * index + 6), "click", "1")
    e2e.check(e2e.wait_until(lambda: s.ctl_call("control-rect", str(ALERT_REACH_AMOUNT))[0] == 0,
                             e2e.STEP_DEADLINE_S, 0.2), "no amount edit shows")
    dialog.click(s, ALERT_ENABLED)
    e2e.check(e2e.wait_until(lambda: "Quota (disabled)" in (listed(s) or []),
                             e2e.STEP_DEADLINE_S, 0.2),
              "unchecking Enabled did not show Quota as disabled: %s" % listed(s))
    s.screenshot("alerts_page_e2e_disabled")
    before = read(s, "Quota.alt")
    dialog.click(s, 1)  # OK
    e2e.check(e2e.wait_until(lambda: not dialog.dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "OK left the dialog open")
    e2e.check(e2e.wait_until(lambda: read(s, "Quota.alt")[260] == 0, e2e.STEP_DEADLINE_S, 0.3),
              "OK did not save Quota as disabled")
    after = read(s, "Quota.alt")
    # Name, watched Filter (its index is found again at OK), condition and
    # notification as they were.
    e2e.check(after[:260] == before[:260] and after[261:525] == before[261:525] and
              after[529:4781] == before[529:4781],
              "OK changed more of Quota's definition than Enabled")
    e2e.check(struct.unpack_from("<Q", after, 4781)[0] == 1024, "Quota's threshold changed")
    s.ctl("quit")
    e2e.check(launch.wait(15) == 0, "Flowtab.exe did not end with 0 after Quit")


if __name__ == "__main__":
    e2e.main(body)
