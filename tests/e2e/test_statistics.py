#!/usr/bin/env python3
"""Every Filter's traffic reaches its statistics file hour by hour: after a replayed
capture and Quit, LAN.sts and Internet.sts hold one record of the current hour with
exactly the replayed bytes; a second run in the same hour resumes that record and
adds to it."""

import os
import struct
import time

import flowtab_e2e as e2e
import test_replay as replay
import traffic as t

HOUR_RECORD = struct.Struct("<IQQ")  # hour key, upload bytes, download bytes


def current_hour_key():
    now = time.localtime()
    return ((now.tm_year - 2000) << 24) | (now.tm_mon << 16) | (now.tm_mday << 8) | now.tm_hour


def hour_records(path):
    with open(path, "rb") as f:
        data = f.read()
    e2e.check(len(data) % HOUR_RECORD.size == 0,
              "%s: %d bytes, not whole 20-byte records" % (path, len(data)))
    return [HOUR_RECORD.unpack_from(data, i) for i in range(0, len(data), HOUR_RECORD.size)]


def replay_once(s, expected, runs):
    """Replays the capture and quits once the program has counted all of it (asked
    whether the session may end, it saves everything and only then answers)."""
    launch = s.start_flowtab("/replay", replay.REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())

    def counted():
        # Not answered yet while the program is still starting: ask again.
        if s.ctl_call("send", str(replay.WM_QUERYENDSESSION), "0", "0")[0] != 0:
            return False
        return all(t.hour_counter(os.path.join(s.user_dir(), name + ".flt")) ==
                   (runs * expected[name][0], runs * expected[name][1])
                   for name in ("LAN", "Internet"))
    e2e.wait_until(lambda: counted() or not launch.running(), 30, interval_s=0.25)
    e2e.check(launch.running(), "Flowtab.exe ended by itself: %s" % launch.output())
    s.ctl("quit")
    code = launch.wait(15)
    e2e.check(code == 0, "Flowtab.exe ended with %r after Quit, not 0" % code)


def check_records(s, expected, runs):
    key = current_hour_key()
    faults = []
    for name in ("LAN", "Internet"):
        records = hour_records(os.path.join(s.user_dir(), name + ".sts"))
        want = [(key, runs * expected[name][0], runs * expected[name][1])]
        if records != want:
            faults.append("%s.sts holds %s, not %s" % (name, records, want))
    e2e.check(not faults, "after %d run(s): %s" % (runs, "; ".join(faults)))


def body(s):
    t.keep_clear_of_hour_change(60)
    this = t.local_addresses(s)[0]
    rows = replay.packets(this)
    t.write_pcap(s.unix_path(replay.REPLAY_FILE), [row[1] for row in rows], replay.SNAP_BYTES)
    expected = replay.expected_counts(rows)

    replay_once(s, expected, 1)
    check_records(s, expected, 1)
    # The same hour again: the record is resumed, not written twice.
    replay_once(s, expected, 2)
    check_records(s, expected, 2)
    s.screenshot()


if __name__ == "__main__":
    e2e.main(body)
