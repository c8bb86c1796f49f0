#!/usr/bin/env python3
"""The details log file from a replay: with recording on, "Log to file" and only
the "Internet" Filter chosen on the Details page, Flowtab.exe /replay writes one
CR LF line for every packet that "Internet" counts, in the program's line format,
to the file the settings name; a second run appends the same lines again.

The first start writes the default settings and Filters; the test then sets the
details fields of Options.dcf and the Details selection of the two Filter files
as the Details page would store them, with host names off, so that the lines show
dotted addresses and nothing is looked up."""

import os
import re

import flowtab_e2e as e2e
import test_replay as replay
import traffic as t

LOG_FILE = r"C:\e2e data\details log.txt"
SELECTED_DETAILS_AT = 263  # in a Filter file
RESOLVE_AT, IN_WINDOW_AT, TO_FILE_AT, LOG_PATH_AT, RECORDING_AT = 1, 162, 163, 164, 424
LINE = re.compile(r"^(.+): (\d+\.\d+\.\d+\.\d+):(\d+) -> (\d+\.\d+\.\d+\.\d+):(\d+) : "
                  r"(\d+) bytes, protocol: (\d+)$")


def expected_lines(rows):
    """(source, source port, destination, port, size, protocol) of every packet
    "Internet" counts, in order."""
    out = []
    for what, item, lan, internet, why in rows:
        if not internet:
            continue
        frame = item[0] if isinstance(item, tuple) else item
        ip = frame[18:] if frame[12:14] == b"\x81\x00" else frame[14:]  # after a VLAN tag
        header = (ip[0] & 0x0F) * 4
        protocol = ip[9]
        ports = (0, 0)
        if protocol in (t.PROTOCOL_TCP, t.PROTOCOL_UDP):
            ports = (int.from_bytes(ip[header:header + 2], "big"),
                     int.from_bytes(ip[header + 2:header + 4], "big"))
        out.append((".".join(map(str, ip[12:16])), ports[0], ".".join(map(str, ip[16:20])),
                    ports[1], int.from_bytes(ip[2:4], "big"), protocol))
    return out


def patch(path, changes):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for at, value in changes:
        data[at:at + len(value)] = value
    with open(path, "wb") as f:
        f.write(bytes(data))


def run_replay(s, log_path, lines_wanted):
    launch = s.start_flowtab("/replay", replay.REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())

    def written():
        if not os.path.exists(log_path):
            return 0
        with open(log_path, "rb") as f:
            return f.read().count(b"\r\n")
    e2e.wait_until(lambda: written() >= lines_wanted or not launch.running(), 30, 0.25)
    e2e.check(launch.running(), "Flowtab.exe ended by itself: %s" % launch.output())
    s.ctl("quit")
    code = launch.wait(15)
    e2e.check(code == 0, "Flowtab.exe ended with %s after Quit, not 0" % code)


def check_log(log_path, expected, runs):
    with open(log_path, "rb") as f:
        data = f.read()
    e2e.check(data.endswith(b"\r\n"), "the log file does not end with CR LF")
    lines = data.split(b"\r\n")[:-1]
    e2e.check(all(b"\n" not in line and b"\r" not in line for line in lines),
              "a line end other than CR LF in the log file")
    e2e.check(len(lines) == runs * len(expected), "%d lines after %d runs, not %d:\n%s"
              % (len(lines), runs, runs * len(expected), data.decode("latin-1")))
    for number, line in enumerate(lines):
        match = LINE.match(line.decode("latin-1"))
        e2e.check(match is not None, "line %d is not a details line: %r" % (number + 1, line))
        got = (match[2], int(match[3]), match[4], int(match[5]), int(match[6]), int(match[7]))
        want = expected[number % len(expected)]
        e2e.check(got == want, "line %d: %s, not %s" % (number + 1, got, want))
        e2e.check(re.search(r"\d", match[1]) is not None, "line %d has no time: %r"
                  % (number + 1, match[1]))


def body(s):
    t.keep_clear_of_hour_change(60)
    this = t.local_addresses(s)[0]
    rows = replay.packets(this)
    t.write_pcap(s.unix_path(replay.REPLAY_FILE), [row[1] for row in rows], replay.SNAP_BYTES)
    expected = expected_lines(rows)
    e2e.check(expected, "no packet of the replay is one Internet counts")

    # The first start: default settings and Filters, saved at Quit; with the
    # replay, so that the replay's interface is the one monitored from then on.
    launch = s.start_flowtab("/replay", replay.REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    s.close_first_start_dialog()
    s.ctl("quit")
    e2e.check(launch.wait(15) == 0, "the first start did not end at Quit")

    log_path = s.unix_path(LOG_FILE)
    path_bytes = LOG_FILE.encode("latin-1") + b"\0"
    patch(os.path.join(s.user_dir(), "Options.dcf"),
          [(RESOLVE_AT, b"\0"), (IN_WINDOW_AT, b"\1"), (TO_FILE_AT, b"\1"),
           (LOG_PATH_AT, path_bytes), (RECORDING_AT, b"\1")])
    patch(os.path.join(s.user_dir(), "LAN.flt"), [(SELECTED_DETAILS_AT, b"\0")])
    patch(os.path.join(s.user_dir(), "Internet.flt"), [(SELECTED_DETAILS_AT, b"\1")])

    run_replay(s, log_path, len(expected))
    check_log(log_path, expected, 1)
    # The settings kept recording on; the second run appends to the same file.
    run_replay(s, log_path, 2 * len(expected))
    check_log(log_path, expected, 2)
    print("details log: %d lines per run, as Internet counted them" % len(expected))


if __name__ == "__main__":
    e2e.main(body)
