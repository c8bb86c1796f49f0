#!/usr/bin/env python3
"""The clock set back under the running program. Flowtab runs on a calendar clock
shifted by libfaketime (the millisecond tick stays real) that stands ten minutes
before the end of an hour; it counts a replayed capture, the clock moves on to five
seconds before the hour's end, and the program closes that hour when the next one
begins, and when the clock is then set back by an hour it closes the new
hour and resumes the first one from its record. Afterwards each statistics file
holds both hours once, in order, in whole records, and exactly the replayed bytes:
nothing lost, nothing counted twice."""

import os
import time

import flowtab_e2e as e2e
import test_replay as replay
import test_statistics as statistics
import traffic as t

LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
FILTERS = ("LAN", "Internet")


def hour_key(seconds):
    local = time.localtime(seconds)
    return (((local.tm_year - 2000) << 24) | (local.tm_mon << 16) | (local.tm_mday << 8)
            | local.tm_hour)


def set_offset(path, seconds):
    """The fake clock's distance from the real one; read again at every clock call."""
    with open(path + ".new", "w") as f:
        f.write("%+d\n" % seconds)
    os.replace(path + ".new", path)


def hour_counters(s):
    return {name: list(t.hour_counter(os.path.join(s.user_dir(), name + ".flt")))
            for name in FILTERS}


def saved(s):
    """Asked whether the session may end, the program saves everything and only then
    answers; False while it is still starting."""
    return s.ctl_call("send", str(replay.WM_QUERYENDSESSION), "0", "0")[0] == 0


def body(s):
    if not os.path.isfile(LIBFAKETIME):
        e2e.skip("libfaketime is not installed (package faketime)")
    this = t.local_addresses(s)[0]
    rows = replay.packets(this)
    t.write_pcap(s.unix_path(replay.REPLAY_FILE), [row[1] for row in rows], replay.SNAP_BYTES)
    expected = replay.expected_counts(rows)
    zero = {name: [0, 0] for name in FILTERS}

    # Ten minutes before the next full hour of local time, by the fake clock: a
    # slow start on a busy machine still counts the replay in the first hour.
    # Then the clock moves on to just before the hour's end (hour_end, in seconds
    # since the epoch on the fake clock).
    now = time.time()
    local = time.localtime(now)
    to_hour = 3600 - (local.tm_min * 60 + local.tm_sec) - (now % 1)
    hour_end = now + to_hour
    offset = int(round(to_hour - 600))
    first = hour_key(now + offset)
    second = hour_key(now + offset + 660)
    clock = os.path.join(s.dir, "clock offset")
    set_offset(clock, offset)
    s.env.update(LD_PRELOAD=LIBFAKETIME, FAKETIME_TIMESTAMP_FILE=clock, FAKETIME_NO_CACHE="1",
                 DONT_FAKE_MONOTONIC="1")
    s.restart_session()  # the server on the same clock as the program

    launch = s.start_flowtab("/replay", replay.REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    e2e.check(e2e.wait_until(lambda: saved(s) and hour_counters(s) == expected,
                             e2e.STEP_DEADLINE_S, 0.25),
              "the replay was not counted in the first hour: %s" % hour_counters(s))
    e2e.check(hour_key(time.time() + offset) == first, "the first hour ended before the replay "
              "was counted; the program took too long to start")
    offset = int(round(hour_end - 5 - time.time()))
    set_offset(clock, offset)

    # The next hour begins: the first is closed and the counter starts from zero.
    e2e.check(e2e.wait_until(lambda: saved(s) and hour_counters(s) == zero, 50, 0.5),
              "the new hour did not begin: %s" % hour_counters(s))

    # Back by an hour, into the first hour: the tick sees the minute change, closes
    # the second hour and continues the first from its stored counts.
    set_offset(clock, offset - 3600)
    e2e.check(e2e.wait_until(lambda: saved(s) and hour_counters(s) == expected,
                             e2e.STEP_DEADLINE_S, 0.5),
              "the first hour was not resumed after the clock was set back: %s" % hour_counters(s))

    s.ctl("quit")
    code = launch.wait(15)
    e2e.check(code == 0, "Flowtab.exe ended with %r after Quit, not 0" % code)
    faults = []
    for name in FILTERS:
        records = statistics.hour_records(os.path.join(s.user_dir(), name + ".sts"))
        want = [(first, expected[name][0], expected[name][1]), (second, 0, 0)]
        if records != want:
            faults.append("%s.sts holds %s, not %s" % (name, records, want))
    e2e.check(not faults, "; ".join(faults))
    s.screenshot()


if __name__ == "__main__":
    e2e.main(body)
