#!/usr/bin/env python3
"""After a fresh install the program starts: its hidden main window exists,
Running.dcf holds the handle of its first framework window, its tray icon shows, and the two
first-run graphs show in windows of their own."""

import os

import flowtab_e2e as e2e


def body(s):
    launch = s.start_flowtab()
    window = s.main_window()
    e2e.check(window is not None, "no window of class TovWindow, caption Flowtab, appeared")
    e2e.check(launch.running(), "Flowtab.exe ended: %s" % launch.output())

    # Running.dcf names the framework window with the lowest id: the main window
    # (1024) until the graph windows (0 and up) come; then graph 0, "Internet".
    running = os.path.join(s.user_dir(), "Running.dcf")

    def first_graph():
        lines = s.ctl_call("windows")[1]
        handles = [int(l.split()[0]) for l in lines
                   if 'class "TovWindow"' in l and l.endswith('text "Internet"')]
        return handles[0] & 0xFFFFFFFF if handles else None
    graph = e2e.wait_until(first_graph, e2e.STEP_DEADLINE_S, 0.3)
    e2e.check(graph is not None, "no graph window Internet appeared")
    stored = e2e.wait_until(lambda: os.path.isfile(running) and e2e.read_u32(running) == graph
                            and graph, 10)
    e2e.check(stored, "Running.dcf holds %s, not the graph window %d (the main window is %d)"
              % (e2e.read_u32(running) if os.path.isfile(running) else None, graph, window))

    rect = e2e.wait_until(lambda: e2e.tray_icon_rect(s), e2e.STEP_DEADLINE_S, 0.5)
    shot = s.screenshot()
    e2e.check(rect is not None, "the program icon does not show in the tray (see %s)" % shot)
    code, out = s.ctl_call("windows")
    visible = [l for l in out if 'class "TovWindow"' in l and "visible 1" in l]
    e2e.check(not [l for l in visible if 'text "Flowtab"' in l],
              "the main window is visible: %s" % visible)
    # The two first-run graphs float beside it.
    e2e.check(sorted(l.rsplit('text ', 1)[1] for l in visible) == ['"Internet"', '"LAN"'],
              "the graph windows LAN and Internet are not both shown: %s" % visible)
    e2e.check(launch.running(), "Flowtab.exe ended: %s" % launch.output())


if __name__ == "__main__":
    e2e.main(body)
