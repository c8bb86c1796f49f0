#!/usr/bin/env python3
"""One writer per data folder. Two copies of Flowtab on one folder, where the
window handshake does not reach from one to the other (two sessions, two users,
the service beside a Start-menu start), used to both count and both write every
hour record, last writer wins: half the counts were lost.

Wine runs every process of a prefix in one session, so the test makes the
handshake fail as another session would see it: the first copy runs a replay,
then Running.dcf is set to 0, so the second start finds no window to ask and
goes on, as one in another session does (there the handle names no window of its
session). The second copy must say that Flowtab is already running for this data
folder and end with 0 without writing anything; the first keeps running, and at
Quit it holds exactly the replay's counts."""

import os
import time

import flowtab_e2e as e2e
import test_replay as replay
import traffic as t


def keep_clear_of_ten_minute_save(needed_s):
    """Waits, when the ten-minute save would come within needed_s, until it has:
    the first copy's own save must not pass for a write of the second."""
    left = 600 - time.time() % 600
    if left < needed_s:
        time.sleep(left + 2)


def snapshot(folder):
    """{name: bytes} of every file in folder."""
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def body(s):
    t.keep_clear_of_hour_change(90)
    keep_clear_of_ten_minute_save(90)
    this = t.local_addresses(s)[0]
    rows = replay.packets(this)
    t.write_pcap(s.unix_path(replay.REPLAY_FILE), [row[1] for row in rows], replay.SNAP_BYTES)
    expected = replay.expected_counts(rows)
    folder = s.user_dir()

    first = s.start_flowtab("/replay", replay.REPLAY_FILE, label="first")
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % first.output())
    s.close_first_start_dialog()

    def counted():
        if s.ctl_call("send", str(replay.WM_QUERYENDSESSION), "0", "0")[0] != 0:
            return False
        return all(list(t.hour_counter(os.path.join(folder, name + ".flt"))) == expected[name]
                   for name in ("LAN", "Internet"))
    e2e.check(e2e.wait_until(counted, 30, interval_s=0.5), "the first copy did not count the "
              "replay: %s" % first.output())

    running = os.path.join(folder, "Running.dcf")
    with open(running, "wb") as f:
        f.write(bytes(4))
    before = snapshot(folder)

    second = s.start_flowtab("/replay", replay.REPLAY_FILE, label="second")
    code, lines = s.ctl_call("msgbox", "60000", timeout_s=90)
    shot = s.screenshot()
    e2e.check(code == 0, "the second start showed no message (see %s): %s"
              % (shot, second.output()))
    e2e.check(lines and lines[0].startswith("Flowtab is already running for this data folder"),
              "the second start says %r" % lines)
    e2e.check(len(s.ctl("pids").split()) == 1, "a second main window exists")
    s.ctl("press", "1")
    code = second.wait(e2e.STEP_DEADLINE_S)
    e2e.check(code == 0, "the second Flowtab.exe ended with %s, not 0" % code)
    after = snapshot(folder)
    # A graph file holds the graph's history, which the first copy's own minute
    # save rewrites; every other file it writes keeps its bytes once the replay
    # is counted. The second copy would have written its window into Running.dcf.
    changed = sorted(name for name in set(before) | set(after)
                     if before.get(name) != after.get(name) and not name.endswith(".gph"))
    e2e.check(not changed, "the second start changed %s" % changed)

    e2e.check(first.running(), "the first copy ended: %s" % first.output())
    s.ctl("quit")
    code = first.wait(e2e.STEP_DEADLINE_S)
    e2e.check(code == 0, "the first Flowtab.exe ended with %s after Quit, not 0" % code)
    for name in ("LAN", "Internet"):
        counts = list(t.hour_counter(os.path.join(folder, name + ".flt")))
        e2e.check(counts == expected[name], "%s holds %s after Quit, not %s"
                  % (name, counts, expected[name]))


if __name__ == "__main__":
    e2e.main(body)
