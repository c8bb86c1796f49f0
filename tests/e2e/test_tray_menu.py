#!/usr/bin/env python3
"""A right click on the program's tray icon opens its menu: Options first, with
"Ctrl+O" beside it, Hide while graphs show, Quit last. A click outside closes
it and runs nothing; Hide hides the graph windows and Show brings them back; a
click on Quit ends the program with exit code 0."""

import os
import subprocess

import flowtab_e2e as e2e


def show_other_window(s, x, y, w, h, ms):
    """Another program's window on the screen for ms milliseconds; the process."""
    path = os.path.join(s.dir, "other-window.out")
    with open(path, "wb") as out:
        process = subprocess.Popen(["wine", s.ctl_exe, "window", str(x), str(y), str(w), str(h),
                                    str(ms)], env=s.env, cwd=s.dir, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT)

    def shown():
        with open(path, "r", errors="replace") as f:
            return "shown" in f.read()

    e2e.check(e2e.wait_until(shown, e2e.STEP_DEADLINE_S, 0.2), "the other window did not show")
    return process


def shown_graphs(s):
    """Titles of the program's graph windows that show."""
    _, lines = s.ctl_call("windows")
    return sorted(l.rsplit('text "', 1)[1].rstrip('"') for l in lines
                  if 'class "TovWindow"' in l and "visible 1" in l and 'text "Flowtab"' not in l)


def body(s):
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared")
    s.close_first_start_dialog()
    rect = e2e.wait_until(lambda: e2e.tray_icon_rect(s), e2e.STEP_DEADLINE_S, 0.5)
    e2e.check(rect is not None, "the program icon does not show in the tray")

    menu = e2e.open_tray_menu(s, rect)
    shot = s.screenshot()
    popups = [tuple(int(v) for v in l.split()[1:5]) for l in menu if l.startswith("popup ")]
    s.screenshot("manual_tray_menu", e2e.bounding_rect(
        [rect] + [(l, t, r - l, b - t) for l, t, r, b in popups], margin=6))
    found = e2e.menu_rows(menu)
    texts = [text for text, _, _ in found]
    e2e.check(len(found) == 15, "the tray menu has %d rows, not 15: %s" % (len(found), texts))
    e2e.check(texts[0] == "Options\\tCtrl+O", "first row %r, not Options with Ctrl+O" % texts[0])
    e2e.check(texts[9] == "Hide", "tenth row %r, not Hide (the graphs show)" % texts[9])
    e2e.check(texts[-1] == "Quit", "last row %r, not Quit (see %s)" % (texts[-1], shot))

    # The keyboard works in the open menu: Up from the top wraps to Quit, once
    # more over the separator to About; Enter runs it.
    e2e.keys(s, "Up", "Up", "Return")
    about = ("--title", "About Flowtab")
    box = e2e.wait_until(lambda: [l for l in s.ctl_call(*about, "msgbox", "500")[1]
                                  if "Version" in l], e2e.STEP_DEADLINE_S, 0.3)
    if not box:
        e2e.check(False, "Up twice and Enter in the menu did not open About (see %s)"
                  % s.screenshot("tray_menu-failed"))
    else:
        s.screenshot("about_box")
    e2e.check(not e2e.open_menus(s), "the menu stayed open after its command ran")
    s.ctl(*about, "press", "1")
    e2e.check(e2e.wait_until(lambda: s.ctl_call(*about, "msgbox", "200")[0] != 0,
                             e2e.STEP_DEADLINE_S, 0.3),
              "the About box did not close")

    # A click on another program's window closes the menu; the program keeps
    # running.
    e2e.open_tray_menu(s, rect)
    other = show_other_window(s, 600, 500, 200, 150, 15000)
    e2e.xdotool(s, "mousemove", "700", "575", "click", "1")
    closed = e2e.wait_until(lambda: not e2e.open_menus(s), e2e.STEP_DEADLINE_S, 0.3)
    other.wait(60)
    e2e.check(closed, "the menu stayed open")
    e2e.check(launch.running(), "Flowtab.exe ended after a click outside its menu")

    # Hide hides every graph; the menu then offers Show, which brings them back.
    menu = e2e.open_tray_menu(s, rect)
    _, x, y = e2e.menu_rows(menu)[9]
    e2e.xdotool(s, "mousemove", str(x), str(y), "click", "1")
    e2e.check(e2e.wait_until(lambda: not shown_graphs(s), e2e.STEP_DEADLINE_S, 0.3),
              "graphs still show after Hide: %s" % shown_graphs(s))
    menu = e2e.open_tray_menu(s, rect)
    texts = [text for text, _, _ in e2e.menu_rows(menu)]
    e2e.check(len(texts) == 15 and texts[9] == "Show",
              "with no graph showing the tenth row is not Show: %s" % texts)
    _, x, y = e2e.menu_rows(menu)[9]
    e2e.xdotool(s, "mousemove", str(x), str(y), "click", "1")
    e2e.check(e2e.wait_until(lambda: shown_graphs(s) == ["Internet", "LAN"],
                             e2e.STEP_DEADLINE_S, 0.3),
              "Show did not bring both graphs back: %s" % shown_graphs(s))

    menu = e2e.open_tray_menu(s, rect)
    _, x, y = e2e.menu_rows(menu)[-1]
    e2e.xdotool(s, "mousemove", str(x), str(y), "click", "1")
    code = launch.wait(15)
    e2e.check(code == 0, "Flowtab.exe ended with %s after Quit in its menu, not 0" % code)


if __name__ == "__main__":
    e2e.main(body)
