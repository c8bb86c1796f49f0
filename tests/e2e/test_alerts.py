#!/usr/bin/env python3
"""An alert fires once: with an alert "reaches 1 KB in total on Internet's
download" and its notification (run a program, display a message) placed in the
data folder of a fresh install, a /replay of 3 KB of Internet download runs the
program exactly once and shows the "Flowtab Alert" pop-up, which OK closes. After
Quit and a new start with the same traffic again, the alert does not fire again:
the threshold it reached is kept in its file."""

import os
import struct

import flowtab_e2e as e2e
import traffic as t

REPLAY_FILE = r"C:\e2e data\three kilobytes.pcap"
RAN_FILE = r"C:\e2e data\ran.txt"
REMOTE = "203.0.113.5"
ALERT_RECORD_BYTES = 33608
NOTIFICATION_RECORD_BYTES = 2868


def text(value, width=260):
    data = value.encode("ascii")
    return data + b"\0" * (width - len(data))


def alert_record(name, filter_name, notification, threshold):
    """Reaches 1 KB in total, download, watching one Filter."""
    r = bytearray(ALERT_RECORD_BYTES)
    r[0:260] = text(name)
    r[260] = 1
    struct.pack_into("<i", r, 261, 1)
    r[265:525] = text(filter_name)
    struct.pack_into("<i", r, 525, -1)
    struct.pack_into("<hh", r, 4489, 0, 0)              # download; reaches
    struct.pack_into("<fhhh", r, 4493, 1.0, 1, 0, 3)    # 1.0 KB, total, (Month)
    struct.pack_into("<hfhhh", r, 4503, 0, 1.0, 1, 1, 1)
    struct.pack_into("<fh", r, 4515, 1.0, 1)
    r[4521:4781] = text(notification)
    struct.pack_into("<Q", r, 4781, threshold)
    return bytes(r)


def notification_record(name, program, parameters, message):
    r = bytearray(NOTIFICATION_RECORD_BYTES)
    r[0:260] = text(name)
    r[260] = 1        # enabled
    r[522] = 1        # run program
    r[523:783] = text(program)
    r[783:1043] = text(parameters)
    r[1043] = 1       # display message
    r[1044:1304] = text(message)
    return bytes(r)


def mail_notification(name, server, login=None, password=None):
    """A notification that only sends mail to ops@example.org through server
    ("host:port"); with a login, the server requires authentication and the
    password stands in clear, as an older file has it."""
    r = bytearray(NOTIFICATION_RECORD_BYTES)
    r[0:260] = text(name)
    r[260] = 1          # enabled
    r[1304] = 1         # send e-mail
    r[1305:1565] = text("ops@example.org")
    r[1565:1825] = text(server)
    if login is not None:
        r[2345] = 1
        r[2346:2606] = text(login)
        r[2606:2866] = text(password)
    return bytes(r)


def popups(s):
    _, lines = s.ctl_call("windows")
    return [l for l in lines if l.endswith('text "Flowtab Alert"') and "visible 1" in l]


def runs(s):
    path = s.unix_path(RAN_FILE)
    if not os.path.isfile(path):
        return 0
    with open(path, "r", errors="replace") as f:
        return sum(1 for line in f if line.strip())


def body(s):
    t.keep_clear_of_hour_change(60)
    this = t.local_addresses(s)[0]
    me, remote = t.parse_ipv4(this), t.parse_ipv4(REMOTE)
    frames = [t.ethernet(t.ETHERTYPE_IPV4, t.ipv4(remote, me, t.PROTOCOL_UDP,
                                                  t.udp(443, 40000, 1000 - 28)))
              for _ in range(3)]
    t.write_pcap(s.unix_path(REPLAY_FILE), frames, 128)
    os.makedirs(s.user_dir(), exist_ok=True)
    with open(os.path.join(s.user_dir(), "Internet 1 KB.alt"), "wb") as f:
        f.write(alert_record("Internet 1 KB", "Internet", "run and tell", 1024))
    # The program: a line into a file for every run.
    with open(os.path.join(s.user_dir(), "Run and Tell.ntf"), "wb") as f:
        f.write(notification_record("Run and Tell", r"C:\windows\system32\cmd.exe",
                                    r'/c echo ran>>"%s"' % RAN_FILE,
                                    "Internet traffic reached 1 KB"))

    launch = s.start_flowtab("/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    shown = e2e.wait_until(lambda: popups(s), e2e.STEP_DEADLINE_S, 0.3)
    e2e.check(shown, "no Flowtab Alert pop-up within 20 s")
    e2e.check(e2e.wait_until(lambda: runs(s) >= 1,
                             e2e.STEP_DEADLINE_S, 0.3), "the program did not run")
    e2e.wait_until(lambda: False, 3)  # time to fire again, which it must not
    shot = s.screenshot("alert_popup_e2e")
    e2e.check(runs(s) == 1, "the program ran %d times, not once" % runs(s))
    e2e.check(len(popups(s)) == 1, "%d pop-ups, not one (see %s)" % (len(popups(s)), shot))
    # OK sits centred at the bottom of the pop-up. (A program the user is not
    # working in cannot take the keyboard, so the pop-up shows on top but may be
    # inactive: the mouse closes it.)
    fields = popups(s)[0].split()
    left, top, right, bottom = (int(v) for v in fields[fields.index("rect") + 1:][:4])
    e2e.xdotool(s, "mousemove", str((left + right) // 2), str(bottom - 25), "click", "1")
    e2e.check(e2e.wait_until(lambda: not popups(s),
                             e2e.STEP_DEADLINE_S, 0.3), "OK did not close the pop-up")
    e2e.check(launch.running(), "Flowtab.exe ended: %s" % launch.output())
    s.ctl("quit")
    e2e.check(launch.wait(15) == 0, "Flowtab.exe did not end with 0 after Quit")

    launch = s.start_flowtab("/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window on the second start")
    e2e.wait_until(lambda: popups(s), e2e.STEP_DEADLINE_S, 0.3)
    e2e.check(not popups(s) and runs(s) == 1,
              "the alert fired again after the restart: %d runs, pop-ups %s"
              % (runs(s), popups(s)))
    s.ctl("quit")
    e2e.check(launch.wait(15) == 0, "Flowtab.exe did not end with 0 after the second Quit")


if __name__ == "__main__":
    e2e.main(body)
