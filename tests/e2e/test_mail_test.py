#!/usr/bin/env python3
"""The e-mail Test of the Notifications page against a server that trickles one
byte a second, so that its silence limit never runs out: after the click the
button reads "Sending...", the main window and the dialog answer while the Test
still runs (a program held by it would answer only at its two-minute deadline),
and Quit, pressed while the Test still runs, ends the program with 0 long before
that deadline, its files saved."""

import os
import socket
import threading
import time

import flowtab_e2e as e2e
import test_alerts as alerts
import test_options_dialog as dialog

NOTIFICATION_LIST = 4800
EMAIL_TEST = 4814
WM_QUERYENDSESSION = 0x11


def trickling_server():
    """Greets with "220 " and then one byte a second, never ending the line."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    state = {"accepted": 0, "closed": 0}

    def serve(conn):
        with conn:
            try:
                conn.sendall(b"220 ")
                conn.settimeout(1.0)
                while True:
                    try:
                        if not conn.recv(512):
                            break
                    except socket.timeout:
                        conn.sendall(b"x")
            except OSError:
                pass
        state["closed"] += 1

    def accept():
        while True:
            try:
                conn = listener.accept()[0]
            except OSError:
                return
            state["accepted"] += 1
            threading.Thread(target=serve, args=(conn,), daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()
    return listener, state


def body(s):
    listener, state = trickling_server()
    try:
        run(s, listener.getsockname()[1], state)
    finally:
        listener.close()


def run(s, port, state):
    os.makedirs(s.user_dir(), exist_ok=True)
    with open(os.path.join(s.user_dir(), "Mail ops.ntf"), "wb") as f:
        f.write(alerts.mail_notification("Mail ops", "127.0.0.1:%d" % port))
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    s.close_first_start_dialog()

    rect = e2e.wait_until(lambda: e2e.tray_icon_rect(s), e2e.STEP_DEADLINE_S, 0.5)
    e2e.check(rect is not None, "the program icon does not show in the tray")
    menu = e2e.open_tray_menu(s, rect)
    rows = [row for row in e2e.menu_rows(menu) if row[0].startswith("Notifications")]
    e2e.check(rows, "the tray menu has no Notifications row")
    _, row_x, row_y = rows[0]
    e2e.xdotool(s, "mousemove", str(row_x), str(row_y), "click", "1")
    e2e.check(e2e.wait_until(lambda: dialog.dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "the Notifications row opened no main dialog")
    dialog.wait_front(s, "Flowtab")
    code, items = s.ctl_call("list-items", str(NOTIFICATION_LIST), "5000")
    e2e.check(code == 0 and items == ["Mail ops"], "the page lists %s" % items)
    lx, ly, lw, lh = dialog.control_rect(s, NOTIFICATION_LIST)
    e2e.xdotool(s, "mousemove", str(lx + 30), str(ly + 3 + 6), "click", "1")
    # The click waits until the selection has enabled the button.
    dialog.click(s, EMAIL_TEST)
    e2e.check(e2e.wait_until(lambda: state["accepted"] == 1, e2e.STEP_DEADLINE_S, 0.2),
              "the e-mail Test did not connect")
    shot = s.screenshot("notifications_page_sending", s.window_rect("Flowtab"))

    # The program goes on while the mail trickles.
    for _ in range(3):
        start = time.monotonic()
        code, _ = s.ctl_call("send", str(WM_QUERYENDSESSION), "0", "0", timeout_s=60)
        e2e.check(code == 0 and state["closed"] == 0,
                  "the main window did not answer while the Test ran (%.1f s, see %s)"
                  % (time.monotonic() - start, shot))
        e2e.check(s.ctl_call("list-items", str(NOTIFICATION_LIST), "2000")[0] == 0
                  and state["closed"] == 0, "the dialog did not answer while the Test ran")
        time.sleep(1)

    start = time.monotonic()
    s.ctl("quit")
    code = launch.wait(e2e.STEP_DEADLINE_S)
    e2e.check(code == 0, "Quit during the Test did not end the program with 0 in %d s (exit %s)"
              % (e2e.STEP_DEADLINE_S, code))
    e2e.check(e2e.wait_until(lambda: state["closed"] == 1, e2e.STEP_DEADLINE_S, 0.2),
              "the Test's connection stayed open after Quit")
    e2e.check(os.path.getsize(os.path.join(s.user_dir(), "Mail ops.ntf")) ==
              alerts.NOTIFICATION_RECORD_BYTES, "Mail ops.ntf was not kept whole")


if __name__ == "__main__":
    e2e.main(body)
