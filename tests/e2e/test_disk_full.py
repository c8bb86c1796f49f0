#!/usr/bin/env python3
"""A full disk under the data folder: Flowtab keeps counting, says once in a message
box that it cannot save, leaves every file whole, and the first save after space
returns writes all the counted bytes.

The data folder is a small tmpfs mounted over it for the test (root only; the
test is skipped otherwise). A first run writes the settings and the default
Filters; their statistics files are removed, then the volume is filled and a
second run replays a capture."""

import errno
import os
import struct
import subprocess
import time

import flowtab_e2e as e2e
import test_replay as replay
import traffic as t

HOUR_RECORD = struct.Struct("<IQQ")
RECORD_BYTES = {".flt": 9730, ".gph": 62921, ".ntf": 2868}
MESSAGE = ("Flowtab cannot save its statistics and settings in C:\\ProgramData\\Flowtab\\%s: "
           "the disk is full.")
# Wine reports a write refused by a read-only mount as access denied, as Windows
# does for a folder the user may not write to.
READ_ONLY = ("Flowtab cannot save its statistics and settings in C:\\ProgramData\\Flowtab\\%s: "
             "access to the folder is denied.")
MESSAGE_TAIL = "It keeps counting and will save everything as soon as it can."


def mount_small_volume(path):
    os.makedirs(path, exist_ok=True)
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", path],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return done.returncode == 0, done.stderr.strip()


def remount(path, mode):
    done = subprocess.run(["mount", "-o", "remount," + mode, path], capture_output=True, text=True)
    e2e.check(done.returncode == 0, "remount %s failed: %s" % (mode, done.stderr.strip()))


def unmount(path):
    if subprocess.run(["umount", path], capture_output=True).returncode != 0:
        # Something of Wine's may still hold it: detach it now, it goes when freed.
        subprocess.run(["umount", "-l", path], capture_output=True)


def fill(path):
    with open(path, "wb", buffering=0) as f:
        for size in (65536, 4096, 1):
            try:
                while True:
                    f.write(b"x" * size)
            except OSError as e:
                e2e.check(e.errno == errno.ENOSPC, "filling the volume: %s" % e)


def whole_files(folder):
    """Faults of the files in folder: a record file of another size, a statistics
    file with part of a record, a temporary left behind."""
    faults = []
    for name in sorted(os.listdir(folder)):
        stem, ext = os.path.splitext(name)
        size = os.path.getsize(os.path.join(folder, name))
        if ext in RECORD_BYTES and size != RECORD_BYTES[ext]:
            faults.append("%s holds %d bytes" % (name, size))
        if ext == ".sts" and size % HOUR_RECORD.size:
            faults.append("%s holds %d bytes, not whole records" % (name, size))
        if ext == ".new":
            faults.append("%s was left behind" % name)
    return faults


def hour_records(path):
    with open(path, "rb") as f:
        data = f.read()
    return [HOUR_RECORD.unpack_from(data, i) for i in range(0, len(data), HOUR_RECORD.size)]


def current_hour_key():
    now = time.localtime()
    return ((now.tm_year - 2000) << 24) | (now.tm_mon << 16) | (now.tm_mday << 8) | now.tm_hour


def boxes(s):
    """Visible top-level dialogs captioned "Flowtab"."""
    return [l for l in s.ctl("windows").splitlines()
            if ' visible 1 ' in l and 'class "#32770" text "Flowtab"' in l]


def body(s):
    t.keep_clear_of_hour_change(70)
    folder = s.user_dir()
    mounted, why = mount_small_volume(folder)
    if not mounted:
        e2e.skip("the small tmpfs could not be mounted: %s" % why)
    try:
        run(s, folder)
    finally:
        unmount(folder)


def run(s, folder):
    this = t.local_addresses(s)[0]
    rows = replay.packets(this)
    t.write_pcap(s.unix_path(replay.REPLAY_FILE), [row[1] for row in rows], replay.SNAP_BYTES)
    expected = replay.expected_counts(rows)
    nothing = r"C:\e2e data\nothing.pcap"
    t.write_pcap(s.unix_path(nothing), [], replay.SNAP_BYTES)

    first = s.start_flowtab("/replay", nothing)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % first.output())
    s.close_first_start_dialog()
    s.ctl("quit")
    e2e.check(first.wait(15) == 0, "the first run did not end with 0")
    for name in ("LAN", "Internet"):
        os.remove(os.path.join(folder, name + ".sts"))
    before = {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)}
    fill(os.path.join(folder, "filler"))

    launch = s.start_flowtab("/replay", replay.REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    # Asked whether the session may end, the program saves; the box follows.
    e2e.check(e2e.wait_until(lambda: s.ctl_call("send", str(replay.WM_QUERYENDSESSION), "0",
                                                "0")[0] == 0, e2e.STEP_DEADLINE_S, 0.5),
              "no answer to the save")
    code, lines = s.ctl_call("msgbox", "20000", timeout_s=40)
    shot = s.screenshot()
    e2e.check(code == 0, "no message box said that saving fails (see %s)" % shot)
    e2e.check(lines == [MESSAGE % s.user, MESSAGE_TAIL], "the box reads %r" % lines)
    # More saves, and the ticks while the box is open, open no second box.
    for _ in range(3):
        s.ctl("send", str(replay.WM_QUERYENDSESSION), "0", "0")
    e2e.check(len(boxes(s)) == 1, "not one box but %s" % boxes(s))
    s.ctl("press", "1")
    s.ctl("send", str(replay.WM_QUERYENDSESSION), "0", "0")
    e2e.check(s.ctl_call("msgbox", "2000", timeout_s=20)[0] != 0,
              "a second box opened while saving still failed")

    faults = whole_files(folder)
    for name, image in before.items():
        path = os.path.join(folder, name)
        if name.endswith((".flt", ".gph", ".ntf", ".dcf")) and open(path, "rb").read() != image:
            faults.append("%s changed on the full disk" % name)
    for name in ("LAN", "Internet"):
        if os.path.exists(os.path.join(folder, name + ".sts")) and \
                os.path.getsize(os.path.join(folder, name + ".sts")):
            faults.append("%s.sts got bytes on the full disk" % name)
    e2e.check(not faults, "on the full disk: %s" % "; ".join(faults))
    e2e.check(launch.running(), "Flowtab.exe ended: %s" % launch.output())

    # Space returns: the next save writes everything counted meanwhile.
    os.remove(os.path.join(folder, "filler"))
    s.ctl("send", str(replay.WM_QUERYENDSESSION), "0", "0")
    key = current_hour_key()
    for name in ("LAN", "Internet"):
        counted = list(t.hour_counter(os.path.join(folder, name + ".flt")))
        e2e.check(counted == expected[name], "%s.flt holds %s, not %s after space returned"
                  % (name, counted, expected[name]))
        records = hour_records(os.path.join(folder, name + ".sts"))
        e2e.check(records == [(key,) + tuple(expected[name])],
                  "%s.sts holds %s after space returned" % (name, records))
    e2e.check(not whole_files(folder), "after space returned: %s" % whole_files(folder))
    e2e.check(s.ctl_call("msgbox", "1000", timeout_s=20)[0] != 0, "a box opened after success")

    # After a good save, the next failure is told again: the folder turns read-only.
    flt = {name: open(os.path.join(folder, name + ".flt"), "rb").read()
           for name in ("LAN", "Internet")}
    remount(folder, "ro")
    s.ctl("send", str(replay.WM_QUERYENDSESSION), "0", "0")
    code, lines = s.ctl_call("msgbox", "20000", timeout_s=40)
    e2e.check(code == 0 and lines == [READ_ONLY % s.user, MESSAGE_TAIL],
              "the read-only folder was told as %r" % lines)
    s.screenshot("disk_full-read-only")
    s.ctl("press", "1")
    remount(folder, "rw")
    s.ctl("quit")
    e2e.check(launch.wait(15) == 0, "Flowtab.exe did not end with 0 after Quit")
    for name in ("LAN", "Internet"):
        e2e.check(open(os.path.join(folder, name + ".flt"), "rb").read() == flt[name],
                  "%s.flt differs after the last save" % name)
        records = hour_records(os.path.join(folder, name + ".sts"))
        e2e.check(records == [(key,) + tuple(expected[name])],
                  "%s.sts holds %s at the end" % (name, records))


if __name__ == "__main__":
    if os.geteuid() != 0:
        e2e.skip("mounting a small tmpfs over the data folder needs root")
    e2e.main(body)
