#!/usr/bin/env python3
"""Messages from another program: flowtab_ctl, a process of its own, posts every
private message of the program (0x8000-0x8012 and the framework's 0x83E9-0x8400)
and WM_INITDIALOG to the main window, a graph window and the main dialog, each
with parameters that are no valid pointer, handle or id. None of them may be
followed as a pointer or freed (0x8010 with a non-zero lParam used to free it,
0x83FC to draw through it): the program keeps running, and the counts of a
replay are saved whole at Quit."""

import os

import flowtab_e2e as e2e
import test_replay as replay
import traffic as t

WM_INITDIALOG = 0x110
# Which parameter pairs: an unmapped address and odd values, a small number.
GARBAGE = (("0xDEADBEEF", "0x7FFF00DEAD10"), ("1", "0xFFFFFFFFFFFFFFF0"))


def targets(s):
    """(name, handle) of the windows the messages go to."""
    found = [("main window", str(s.main_window()))]
    for line in s.ctl_call("windows")[1]:
        if 'class "TovWindow"' in line and line.endswith('text "Internet"'):
            found.append(("graph window Internet", line.split()[0]))
    code, lines = s.ctl_call("maindialog")
    if code == 0 and lines:
        found.append(("main dialog", lines[-1]))
    return found


def body(s):
    t.keep_clear_of_hour_change(60)
    this = t.local_addresses(s)[0]
    rows = replay.packets(this)
    t.write_pcap(s.unix_path(replay.REPLAY_FILE), [row[1] for row in rows], replay.SNAP_BYTES)
    expected = replay.expected_counts(rows)

    launch = s.start_flowtab("/replay", replay.REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    e2e.check(s.ctl_call("maindialog", "15000")[0] == 0, "the first start opened no main dialog")
    windows = targets(s)
    e2e.check(len(windows) == 3, "not every target window was found: %s" % windows)

    refused = []
    for name, handle in windows:
        for messages in ("0x8000-0x8012", "0x83E9-0x8400", hex(WM_INITDIALOG)):
            for wparam, lparam in GARBAGE:
                code, lines = s.ctl_call("post", messages, wparam, lparam, handle)
                if code != 0:
                    refused.append("%s to the %s: %s" % (messages, name, lines))
                e2e.check(launch.running(), "Flowtab.exe ended after %s (%s, %s) to the %s: %s"
                          % (messages, wparam, lparam, name, launch.output()))
    # Only the system may refuse a post, for WM_INITDIALOG at most.
    e2e.check(all(r.startswith(hex(WM_INITDIALOG)) for r in refused),
              "posts were refused: %s" % refused)

    # Still answering, still counting: the save it makes when asked is whole.
    def counted():
        if s.ctl_call("send", str(replay.WM_QUERYENDSESSION), "0", "0")[0] != 0:
            return False
        return all(list(t.hour_counter(os.path.join(s.user_dir(), name + ".flt"))) == expected[name]
                   for name in ("LAN", "Internet"))
    e2e.check(e2e.wait_until(lambda: counted() or not launch.running(), 30, interval_s=0.5)
              and launch.running(), "the saved counts are not the replay's, or Flowtab.exe "
              "ended: %s" % launch.output())
    s.screenshot()
    s.ctl("quit")
    code = launch.wait(e2e.STEP_DEADLINE_S)
    e2e.check(code == 0, "Flowtab.exe ended with %s after Quit, not 0" % code)
    for name in ("LAN", "Internet"):
        counts = list(t.hour_counter(os.path.join(s.user_dir(), name + ".flt")))
        e2e.check(counts == expected[name], "%s holds %s after Quit, not %s"
                  % (name, counts, expected[name]))


if __name__ == "__main__":
    e2e.main(body)
