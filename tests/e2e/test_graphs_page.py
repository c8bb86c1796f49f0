#!/usr/bin/env python3
"""The Graphs page as a user works it: on the first start's main dialog, LAN is
chosen in the graph list, deleted, and OK closes the dialog: LAN's window and
LAN.gph are gone while Internet stays. Opened again from the tray command,
Internet gets bits/sec on the page, and through "Style..." its rate text on top,
its maximum on the right, a dotted static vertical grid and 30 % transparency;
Apply shows them in its window and its saved record."""

import os
import struct

import flowtab_e2e as e2e
from flowtab_e2e import control_rect, click, keys, wait_front, dialog_open, graph_windows

FRAMEWORK_COMMAND = 0x83ED
OPEN_OPTIONS = 1040
WM_QUERYENDSESSION = 0x11
GRAPH_RECORD_BYTES = 62921
# Graph record fields (little-endian, packed).
FIELDS = {"display units": (4761, 1), "text position": (4777, 1), "maximum label": (4779, 2),
          "transparency": (4783, 30), "vertical grid style": (4835, 2),
          "vertical grid movement": (4839, 1)}


def choose(s, combo_id, *moves):
    """Opens the drop-down list, moves in it with the keys and takes the entry."""
    click(s, combo_id)
    keys(s, *moves, "Return")


def saved_fields(s, launch, path):
    e2e.check(e2e.wait_until(lambda: s.ctl_call("send", str(WM_QUERYENDSESSION), "0", "0")[0] == 0
                             or not launch.running(), e2e.STEP_DEADLINE_S, 0.25),
              "the program did not save")
    with open(path, "rb") as f:
        data = f.read()
    e2e.check(len(data) == GRAPH_RECORD_BYTES, "%s holds %d bytes" % (path, len(data)))
    return {name: struct.unpack_from("<h", data, offset)[0]
            for name, (offset, _) in FIELDS.items()}


def open_graphs_tab(s):
    """The Graphs tab of the open main dialog, reached by the keyboard on the tab
    control from the first tab."""
    wait_front(s, "Flowtab")
    click(s, 1024, dx=25, dy=10)
    keys(s, "Home", "Right", "Right")
    control_rect(s, 1157, 3000)


def body(s):
    lan = os.path.join(s.user_dir(), "LAN.gph")
    internet = os.path.join(s.user_dir(), "Internet.gph")
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    e2e.check(e2e.wait_until(lambda: dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "the first start did not open the main dialog")
    e2e.check(e2e.wait_until(lambda: len(graph_windows(s)) == 2, e2e.STEP_DEADLINE_S, 0.3),
              "the LAN and Internet graph windows did not show: %s" % s.x_windows())
    e2e.check(e2e.wait_until(lambda: os.path.exists(lan) and os.path.exists(internet), 10),
              "the first start saved no LAN.gph and Internet.gph")

    # LAN is the second entry of the sorted list.
    open_graphs_tab(s)
    click(s, 1157, dy=5)
    keys(s, "End")
    s.screenshot("graphs_page_lan")
    click(s, 1002)  # Delete
    s.screenshot("graphs_page_deleted")
    click(s, 1)  # OK
    e2e.check(e2e.wait_until(lambda: not dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "OK left the dialog open")
    e2e.check(e2e.wait_until(lambda: list(graph_windows(s)) == ["Internet"],
                             e2e.STEP_DEADLINE_S, 0.3),
              "after deleting LAN the graph windows are %s" % list(graph_windows(s)))
    e2e.check(e2e.wait_until(lambda: not os.path.exists(lan),
                             e2e.STEP_DEADLINE_S, 0.3), "LAN.gph stayed")
    e2e.check(os.path.exists(internet), "Internet.gph went too")

    # The style, from the tray menu's command for the main dialog.
    s.ctl("post", str(FRAMEWORK_COMMAND), str(OPEN_OPTIONS), "0")
    e2e.check(e2e.wait_until(lambda: dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.3), "the main dialog did not open again")
    open_graphs_tab(s)
    click(s, 1157, dy=5)  # Internet, the only graph
    choose(s, 1049, "End")  # Display units: bits/sec
    click(s, 1006)  # Style...
    wait_front(s, "Graph Style")
    choose(s, 1065, "Home", "Down")  # Text: Top
    choose(s, 1047, "Home", "Down", "Down")  # Maximum: Right
    choose(s, 1044, "Home", "Down", "Down", "Down")  # Transparency: 30%
    choose(s, 1062, "End")  # vertical grid Style: Dot
    choose(s, 1073, "End")  # Movement: Static
    s.screenshot("graphs_page_style_dialog")
    click(s, 1)  # OK
    wait_front(s, "Flowtab")
    s.screenshot("graphs_page_styled")
    click(s, 201)  # Apply
    e2e.check(dialog_open(s), "Apply closed the main dialog")

    got = saved_fields(s, launch, internet)
    wanted = {name: value for name, (_, value) in FIELDS.items()}
    e2e.check(got == wanted, "Internet.gph holds %s, not %s" % (got, wanted))
    code, lines = s.ctl_call("opacity", "Internet")
    e2e.check(code == 0 and lines and int(lines[-1]) == 178,
              "the Internet window's opacity is %s, not 178 of 255 (30 %% transparent)" % lines)

    click(s, 2)  # Cancel: the applied style stays
    e2e.check(e2e.wait_until(lambda: not dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "Cancel left the dialog open")
    e2e.wait_until(lambda: False, 2.5)  # a few samples drawn in the new style
    shot = s.screenshot("graphs_page_window")
    windows = graph_windows(s)
    e2e.check("Internet" in windows, "the Internet window does not show")
    x, y, w, h = windows["Internet"]
    pixels = s.screen_pixels()
    # The rate text is on top now: its white band right under the caption.
    e2e.check(e2e.count_colour(pixels, (x + 4, y + 24, w - 8, 3), (255, 255, 255), 8) > 0,
              "no text band at the top of Internet (see %s)" % shot)
    s.ctl("quit")
    code = launch.wait(20)
    e2e.check(code == 0, "Flowtab.exe ended with %s after Quit, not 0" % code)


if __name__ == "__main__":
    e2e.main(body)
