#!/usr/bin/env python3
"""A Filter deleted on the Filters page takes its counters and files with it, and
the Details and Stopwatch pages choose the Filter the user clicks, whatever was
deleted before.

Four Filters are saved with counts of their own: LAN and Internet from two
replay sessions, "Probe" (LAN's rules) and "Web" (Internet's rules) from one.
In a third session without traffic the user deletes LAN, then chooses Probe
alone on the Details page (and starts recording) and on the Stopwatch page (and
starts measuring), and applies. The files of Internet and Web and the statistics
files of all three stay as they were byte for byte, but for the four selection
flags the clicks set and the stopwatch's snapshot of the running hour; Probe carries the Details and Stopwatch flags; LAN's files
are gone.

A fourth session renames Web to "Web traffic" and adds a Filter "Alpha" (last in
the list, though first by name): Apply moves Web's record and statistics files
to the new name byte for byte (nothing stays under the old one), and a fifth
session lists the Filters in the order the user left them, not by name."""

import os

import flowtab_e2e as e2e
from flowtab_e2e import click, keys, wait_front, dialog_open
import test_replay as replay
import traffic as t

QUIET_REPLAY = r"C:\e2e data\no traffic.pcap"
NAME_BYTES = 260
SELECTION_FLAGS = range(261, 265)  # Filters, Statistics, Details, Stopwatch pages
STOPWATCH_SNAPSHOT = range(9714, 9730)  # taken from every Filter at the stopwatch's Start
DETAILS_AT, STOPWATCH_AT = 263, 264
FRAMEWORK_COMMAND = 0x83ED
FILTERS_PAGE, DETAILS_PAGE, STOPWATCH_PAGE = 1050, 1070, 1080
FILTER_LIST, FILTER_ADD, FILTER_DELETE, FILTER_RENAME = 1038, 1000, 1002, 1008
DETAILS_START, STOPWATCH_START, APPLY = 4405, 4502, 201


def read(path):
    with open(path, "rb") as f:
        return f.read()


def renamed(image, name):
    data = bytearray(image)
    data[0:NAME_BYTES] = name.encode("latin-1").ljust(NAME_BYTES, b"\0")
    return bytes(data)


def without_flags(image):
    """The Filter file without what the clicks set in every Filter."""
    data = bytearray(image)
    for at in list(SELECTION_FLAGS) + list(STOPWATCH_SNAPSHOT):
        data[at] = 0
    return bytes(data)


def differing(now, then):
    if len(now) != len(then):
        return "(%d bytes, not %d)" % (len(now), len(then))
    at = [i for i in range(len(now)) if now[i] != then[i]
          and i not in SELECTION_FLAGS and i not in STOPWATCH_SNAPSHOT]
    return "%s%s" % (at[:12], " ..." if len(at) > 12 else "")


def session(s, replay_file, act=None):
    launch = s.start_flowtab("/replay", replay_file)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    if act:
        act(launch)
    else:
        # The replay reads as fast as it can; its counts are in by the time the
        # program answers.
        e2e.wait_until(lambda: not launch.running(), 3, 0.5)
    s.ctl("quit")
    code = launch.wait(e2e.STEP_DEADLINE_S)
    e2e.check(code == 0, "Flowtab.exe ended with %s after Quit, not 0" % code)


def open_page(s, page):
    s.ctl("post", str(FRAMEWORK_COMMAND), str(page), "0")
    e2e.check(e2e.wait_until(lambda: dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "page %d opened nothing" % page)
    wait_front(s, "Flowtab")


def choose_alone(s, name):
    """Clicks the list's first row, then walks down to name: that row alone is
    selected, as a click on it would leave it."""
    items = s.ctl("list-items", str(FILTER_LIST), "3000").splitlines()
    e2e.check(name in items, "%s is not in the list %s" % (name, items))
    click(s, FILTER_LIST, dx=20, dy=5)
    keys(s, *["Down"] * items.index(name))
    return items


def body(s):
    t.keep_clear_of_hour_change(150)
    this = t.local_addresses(s)[0]
    rows = replay.packets(this)
    t.write_pcap(s.unix_path(replay.REPLAY_FILE), [row[1] for row in rows], replay.SNAP_BYTES)
    t.write_pcap(s.unix_path(QUIET_REPLAY), [], replay.SNAP_BYTES)
    user = s.user_dir()
    path = lambda name: os.path.join(user, name)

    # The first start writes LAN and Internet, with counts from the replay.
    session(s, replay.REPLAY_FILE, lambda launch: s.close_first_start_dialog())
    with open(path("Probe.flt"), "wb") as f:
        f.write(renamed(read(path("LAN.flt")), "Probe"))
    with open(path("Web.flt"), "wb") as f:
        f.write(renamed(read(path("Internet.flt")), "Web"))
    session(s, replay.REPLAY_FILE)
    counts = {name: t.hour_counter(path(name + ".flt")) for name in ("LAN", "Probe", "Web")}
    e2e.check(counts["LAN"] != counts["Probe"] and counts["Probe"] != counts["Web"],
              "the Filters' running hours are not all different: %s" % counts)
    kept = ("Internet.flt", "Web.flt", "Internet.sts", "Web.sts", "Probe.sts")
    before = {name: read(path(name)) for name in kept + ("Probe.flt",)}

    def edit(launch):
        open_page(s, FILTERS_PAGE)
        listed = choose_alone(s, "LAN")
        click(s, FILTER_DELETE)
        e2e.check(e2e.wait_until(
            lambda: len(s.ctl("list-items", str(FILTER_LIST)).splitlines()) == len(listed) - 1,
            e2e.STEP_DEADLINE_S, 0.2), "Delete left LAN in the list")
        s.screenshot("pages_identity_deleted")
        open_page(s, DETAILS_PAGE)
        shown = choose_alone(s, "Probe")
        e2e.check("LAN" not in shown, "the Details page still lists LAN: %s" % shown)
        click(s, DETAILS_START)
        open_page(s, STOPWATCH_PAGE)
        shown = choose_alone(s, "Probe")
        e2e.check("LAN" not in shown, "the Stopwatch page still lists LAN: %s" % shown)
        click(s, STOPWATCH_START)
        s.screenshot("pages_identity_stopwatch")
        click(s, APPLY)
        e2e.check(e2e.wait_until(lambda: not os.path.exists(path("LAN.flt")),
                                 e2e.STEP_DEADLINE_S, 0.2),
                  "Apply left LAN.flt")

    session(s, QUIET_REPLAY, edit)
    for name in ("LAN.flt", "LAN.sts"):
        e2e.check(not os.path.exists(path(name)), "%s stayed after LAN was deleted" % name)
    for name in kept:
        now = read(path(name))
        same = without_flags(now) == without_flags(before[name]) if name.endswith(".flt") \
            else now == before[name]
        e2e.check(same, "%s changed at offsets %s: the deleted Filter's counts or another's "
                  "moved into it" % (name, differing(now, before[name])))
    probe = read(path("Probe.flt"))
    e2e.check(without_flags(probe) == without_flags(before["Probe.flt"]), "Probe.flt changed")
    for name in ("Internet.flt", "Web.flt", "Probe.flt"):
        flags = read(path(name))
        want = 1 if name == "Probe.flt" else 0
        e2e.check(flags[DETAILS_AT] == want and flags[STOPWATCH_AT] == want,
                  "%s: Details %d, Stopwatch %d, not %d" % (name, flags[DETAILS_AT],
                                                            flags[STOPWATCH_AT], want))
    print("LAN deleted: its files gone, the others byte for byte; Probe chosen on both pages")

    web_statistics = read(path("Web.sts"))
    order = []

    def rename_and_add(launch):
        open_page(s, FILTERS_PAGE)
        choose_alone(s, "Web")
        click(s, FILTER_RENAME)
        wait_front(s, "Name")
        keys(s, "End", "shift+Home")
        e2e.type_text(s, "Web traffic")
        keys(s, "Return")
        wait_front(s, "Flowtab")
        click(s, FILTER_ADD)
        wait_front(s, "Name")
        keys(s, "End", "shift+Home")
        e2e.type_text(s, "Alpha")
        keys(s, "Return")
        wait_front(s, "Flowtab")
        listed = lambda: s.ctl("list-items", str(FILTER_LIST)).splitlines()
        e2e.check(e2e.wait_until(lambda: "Alpha" in listed() and "Web traffic" in listed(),
                                 e2e.STEP_DEADLINE_S, 0.2),
                  "the list after Rename and Add: %s" % listed())
        order.extend(listed())
        s.screenshot("pages_identity_renamed")
        click(s, APPLY)
        e2e.check(e2e.wait_until(lambda: os.path.exists(path("Web traffic.flt")),
                                 e2e.STEP_DEADLINE_S, 0.2),
                  "Apply wrote no Web traffic.flt")

    session(s, QUIET_REPLAY, rename_and_add)
    for name in ("Web.flt", "Web.sts"):
        e2e.check(not os.path.exists(path(name)), "%s stayed after Web was renamed" % name)
    e2e.check(read(path("Web traffic.sts")) == web_statistics,
              "Web's statistics did not follow it to Web traffic.sts byte for byte")
    e2e.check(order[-1] == "Alpha" and order != sorted(order, key=str.lower),
              "the list was not in the order made: %s" % order)

    listed_again = []

    def look(launch):
        open_page(s, FILTERS_PAGE)
        listed_again.extend(s.ctl("list-items", str(FILTER_LIST)).splitlines())

    session(s, QUIET_REPLAY, look)
    e2e.check(listed_again == order,
              "after a restart the Filters read %s, not %s as they were left" % (listed_again, order))
    print("Web renamed with its history; the order %s kept across a restart" % order)


if __name__ == "__main__":
    e2e.main(body)
