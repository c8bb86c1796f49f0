#!/usr/bin/env python3
"""The main dialog by the keyboard and the mouse, as a Windows user handles a
tabbed dialog: all eight tabs in sight; Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and
Ctrl+PgUp turn the pages, round the ends; Tab goes from the tabs through the
page (on the Filters page the rule tabs before the rule lists) and only then to
OK and Apply. Dragging the dialog's corner grows the Details list by what the
dialog gained; maximised, it is maximised again when it is opened next time."""

import flowtab_e2e as e2e
from flowtab_e2e import control_rect, click, keys, wait_front, dialog_open

FRAMEWORK_COMMAND = 0x83ED
OPTIONS_COMMAND = 1040
# A control that only its own page has, for each page the test turns to.
PAGE_CONTROL = {0: 1135, 1: 1169, 2: 1157, 4: 4408, 7: 4800}
RULE_TABS, INCLUDE_LIST = 1169, 1166
DETAILS_LINES = 4408
OK, APPLY = 1, 201


def shown_page(s):
    """The page whose own control is on the screen now, of those the test knows."""
    for page, control in PAGE_CONTROL.items():
        if s.ctl_call("control-rect", str(control), "0")[0] == 0:
            return page
    return None


def expect_page(s, page, after):
    if not e2e.wait_until(lambda: shown_page(s) == page, e2e.STEP_DEADLINE_S, 0.2):
        raise e2e.TestFailure("after %s the page shown is %s, not %d (see %s)"
                              % (after, shown_page(s), page,
                                 s.screenshot(e2e.test_name() + "-failed")))


def focus_id(s):
    code, lines = s.ctl_call("keyboard")
    focus = [l for l in lines if l.startswith("focus ")]
    return int(focus[0].split()[-1]) if code == 0 and focus else None


def tab_walk(s):
    """The control ids Tab reaches from the tab control, up to OK and Apply."""
    walk = []
    for _ in range(40):
        before = focus_id(s)
        keys(s, "Tab")
        e2e.wait_until(lambda: focus_id(s) != before, e2e.STEP_DEADLINE_S, 0.1)
        walk.append(focus_id(s))
        if walk[-1] == APPLY:
            break
    return walk


def body(s):
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    e2e.check(e2e.wait_until(lambda: dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "the first start did not open the main dialog")
    wait_front(s, "Flowtab")
    s.screenshot("main_dialog_keys_opened", s.window_rect("Flowtab"))
    expect_page(s, 0, "the first start")

    # From a field of the Options page, the keys turn the pages round the ends.
    click(s, 1135)
    for combination, page in (("ctrl+Tab", 1), ("ctrl+Next", 2), ("ctrl+shift+Tab", 1),
                              ("ctrl+Prior", 0), ("ctrl+Prior", 7), ("ctrl+Tab", 0),
                              ("ctrl+Tab", 1)):
        keys(s, combination)
        expect_page(s, page, combination)

    # Tab from the tabs: the Filters page's controls, its rule tabs before the rule
    # lists, and then the dialog's buttons.
    click(s, 1024, dx=25, dy=10)  # the first tab, Options
    keys(s, "Right")  # Filters, with the keyboard on the tabs
    expect_page(s, 1, "Right on the tabs")
    walk = tab_walk(s)
    e2e.check(walk[-2:] == [OK, APPLY], "Tab went %s, not on to OK and Apply" % walk)
    e2e.check(RULE_TABS in walk and INCLUDE_LIST in walk
              and walk.index(RULE_TABS) < walk.index(INCLUDE_LIST),
              "Tab reached the rule lists before the rule tabs: %s" % walk)
    e2e.check(walk.index(OK) > walk.index(INCLUDE_LIST),
              "Tab reached OK before the page's own controls: %s" % walk)

    # The Details list grows with the dialog's corner, dragged by the mouse.
    keys(s, "ctrl+Next", "ctrl+Next", "ctrl+Next")
    expect_page(s, 4, "three times Ctrl+PgDn from Filters")
    x, y, width, height = s.window_rect("Flowtab")
    _, _, list_width, list_height = control_rect(s, DETAILS_LINES)
    grow = (120, 60)
    e2e.xdotool(s, "mousemove", str(x + width - 3), str(y + height - 3), "mousedown", "1")
    e2e.xdotool(s, "mousemove", str(x + width - 3 + grow[0] // 2), str(y + height - 3 + grow[1]))
    e2e.xdotool(s, "mousemove", str(x + width - 3 + grow[0]), str(y + height - 3 + grow[1]),
                "mouseup", "1")
    e2e.check(e2e.wait_until(lambda: s.window_rect("Flowtab")[2] == width + grow[0],
                             e2e.STEP_DEADLINE_S, 0.2),
              "the dialog is %s after its corner was dragged by %s from %s"
              % (s.window_rect("Flowtab"), grow, (x, y, width, height)))
    # By what the dialog gained, which the system's sizing may round by a pixel.
    grown = (s.window_rect("Flowtab")[2] - width, s.window_rect("Flowtab")[3] - height)
    e2e.check(abs(grown[1] - grow[1]) <= 2, "the dialog grew by %s, not %s" % (grown, grow))
    e2e.check(e2e.wait_until(lambda: control_rect(s, DETAILS_LINES)[2:] ==
                             (list_width + grown[0], list_height + grown[1]), 5, 0.2),
              "the Details list is %s, not %s grown by %s"
              % (control_rect(s, DETAILS_LINES), (list_width, list_height), grown))
    s.screenshot("main_dialog_dragged_larger", s.window_rect("Flowtab"))

    # Maximised by a double click on the caption, and so again after Cancel.
    x, y, width, _ = s.window_rect("Flowtab")
    e2e.xdotool(s, "mousemove", str(x + width // 2), str(y + 8), "click", "--repeat", "2", "1")
    screen_width = e2e.SCREEN_SIZE[0]
    maximised = lambda: (lambda r: r is not None and r[2] >= screen_width)(s.window_rect("Flowtab"))
    e2e.check(e2e.wait_until(maximised, e2e.STEP_DEADLINE_S, 0.2),
              "a double click on the caption left the dialog at %s" % (s.window_rect("Flowtab"),))
    e2e.check(control_rect(s, DETAILS_LINES)[2] > list_width + grow[0],
              "the maximised dialog's Details list stayed %s wide" % control_rect(s, DETAILS_LINES)[2])
    s.screenshot("main_dialog_maximised")
    click(s, 2)  # Cancel
    e2e.check(e2e.wait_until(lambda: not dialog_open(s), e2e.STEP_DEADLINE_S, 0.2),
              "Cancel left the dialog open")
    s.ctl("post", str(FRAMEWORK_COMMAND), str(OPTIONS_COMMAND), "0")
    e2e.check(e2e.wait_until(lambda: dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "Options (1040) opened nothing")
    e2e.check(e2e.wait_until(maximised, e2e.STEP_DEADLINE_S, 0.2),
              "the dialog came back at %s, not maximised" % (s.window_rect("Flowtab"),))
    s.ctl("quit")
    code = launch.wait(20)
    e2e.check(code == 0, "Flowtab.exe ended with %s after Quit, not 0" % code)


if __name__ == "__main__":
    e2e.main(body)
