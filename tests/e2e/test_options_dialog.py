#!/usr/bin/env python3
"""The main dialog as a new user meets it: the first start opens it by itself;
opened again from the tray menu, every tab can be walked with the keyboard; a
Filter "Web" (destination port 80 or 443) is made on the Filters page with its
name dialog and port editor by mouse and keys, and after OK a replay of web and
other traffic leaves in Web.flt exactly the bytes of the packets sent to ports 80
and 443 (in both halves: its address rules are all addresses on either side, and
port rules look at the ports as the packet carries them, so the answers from those
ports are not its traffic).
"Start with Windows" puts Flowtab.lnk into the Startup folder, and taking it
back removes it."""

import glob
import os

import flowtab_e2e as e2e
from flowtab_e2e import control_rect, click, keys, wait_front, dialog_open
import traffic as t

REPLAY_FILE = r"C:\e2e data\web and more.pcap"
SNAP_BYTES = 256
WM_QUERYENDSESSION = 0x11
FRAMEWORK_COMMAND = 0x83ED
REMOTE = "203.0.113.9"
WEB_PORTS = (80, 443)


def startup_link(s):
    pattern = os.path.join(s.env["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Roaming",
                           "Microsoft", "Windows", "Start Menu", "Programs", "StartUp",
                           "Flowtab.lnk")
    return glob.glob(pattern)


def web_packets(this):
    """(frame, destination port) for TCP and UDP between this computer and REMOTE,
    both ways."""
    me, remote = t.parse_ipv4(this), t.parse_ipv4(REMOTE)
    v4 = lambda packet: t.ethernet(t.ETHERTYPE_IPV4, packet)
    rows = []
    for port, payload in ((80, 300), (443, 1200), (8080, 500), (22, 90)):
        rows.append((v4(t.ipv4(me, remote, t.PROTOCOL_TCP, t.tcp(40100 + port, port, payload))),
                     port))
        rows.append((v4(t.ipv4(remote, me, t.PROTOCOL_TCP, t.tcp(port, 40100 + port, payload * 2))),
                     40100 + port))
    rows.append((v4(t.ipv4(me, remote, t.PROTOCOL_UDP, t.udp(40053, 53, 40))), 53))
    return rows


def make_web_filter(s):
    """On the Filters page: Add "Web", its port rules destination 80 and 443 in
    place of ALL."""
    click(s, 1000)  # Add...
    wait_front(s, "Name")
    e2e.type_text(s, "Web")
    keys(s, "Return")
    wait_front(s, "Flowtab")
    # The list keeps the Filters chosen before: End chooses the new last one alone.
    click(s, 1038, dy=5)
    keys(s, "End")
    click(s, 1169, dx=20, dy=8)  # the rule tabs, on "Source"
    keys(s, "Right", "Right", "Right")
    s.screenshot("options_filters_port_tab")
    for port in WEB_PORTS:
        click(s, 1004)  # Include: Add...
        wait_front(s, "Port Definition")
        click(s, 1202, dx=20, dy=8)  # "Simple"
        keys(s, "Right")  # "Advanced"
        click(s, 1167)  # destination: This port
        click(s, 1110)
        e2e.type_text(s, str(port))
        if port == WEB_PORTS[-1]:
            s.screenshot("options_port_editor")
        click(s, 1)  # OK
        wait_front(s, "Flowtab")
    click(s, 1166, dy=6)  # the first rule, ALL
    click(s, 1009)  # Remove
    s.screenshot("options_filters_web")


def counted(s, launch, expected):
    if s.ctl_call("send", str(WM_QUERYENDSESSION), "0", "0")[0] != 0:
        return False
    path = os.path.join(s.user_dir(), "Web.flt")
    return os.path.exists(path) and list(t.hour_counter(path)) == expected


def quit_program(s, launch, asks):
    s.ctl("quit")
    if asks:  # "Start with Windows" is on: Quit asks first
        e2e.check(s.ctl_call("press", "1", "10000")[0] == 0, "Quit did not ask")
    code = launch.wait(20)
    e2e.check(code == 0, "Flowtab.exe ended with %s after Quit, not 0" % code)


def body(s):
    t.keep_clear_of_hour_change(90)
    this = t.local_addresses(s)[0]
    rows = web_packets(this)
    t.write_pcap(s.unix_path(REPLAY_FILE), [frame for frame, _ in rows], SNAP_BYTES)
    web_bytes = sum(int.from_bytes(frame[16:18], "big")  # the IPv4 total length
                    for frame, port in rows if port in WEB_PORTS)
    expected = [web_bytes, web_bytes]

    # Replayed from the first start on, so the replay's adapter is the one the
    # first start chooses to monitor.
    launch = s.start_flowtab("/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    e2e.check(e2e.wait_until(lambda: dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "the first start did not open the main dialog")
    s.screenshot("options_first_start")
    click(s, 2)  # Cancel
    e2e.check(e2e.wait_until(lambda: not dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "Cancel left the dialog open")

    # From the tray menu: its first row, Options.
    rect = e2e.wait_until(lambda: e2e.tray_icon_rect(s), e2e.STEP_DEADLINE_S, 0.5)
    e2e.check(rect is not None, "the program icon does not show in the tray")
    menu = e2e.open_tray_menu(s, rect)
    text, row_x, row_y = e2e.menu_rows(menu)[0]
    e2e.check(text.startswith("Options"), "the tray menu's first row is %r" % text)
    e2e.xdotool(s, "mousemove", str(row_x), str(row_y), "click", "1")
    e2e.check(e2e.wait_until(lambda: dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.3), "Options in the menu opened nothing")
    wait_front(s, "Flowtab")

    # Every tab, by the keyboard on the tab control; each shows its own page.
    click(s, 1024, dx=25, dy=10)
    page_controls = {0: 1030, 1: 1169}
    # The manual's pictures of the pages (the Statistics page's comes from its own
    # test, which has statistics to show).
    manual_pages = {0: "options", 1: "filters", 2: "graphs", 4: "details", 5: "stopwatch",
                    6: "alerts", 7: "notifications"}
    for tab in range(8):
        if tab:
            keys(s, "Right")
        s.screenshot("options_tab%d" % tab)
        if tab in page_controls:
            control_rect(s, page_controls[tab], 3000)
        if tab in manual_pages:
            s.screenshot("manual_%s_page" % manual_pages[tab], s.window_rect("Flowtab"))
    keys(s, *["Left"] * 6)
    control_rect(s, 1169, 3000)  # back on Filters

    make_web_filter(s)
    click(s, 1024, dx=25, dy=10)  # the first tab in sight (the strip may have scrolled)
    keys(s, "Left", "Left")  # the Options tab
    click(s, 1030)  # Start with Windows
    s.screenshot("options_start_with_windows")
    click(s, 1)  # OK
    e2e.check(e2e.wait_until(lambda: not dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "OK left the dialog open")
    e2e.check(e2e.wait_until(lambda: os.path.exists(os.path.join(s.user_dir(), "Web.flt")), 10),
              "OK saved no Web.flt")
    e2e.check(startup_link(s), "Start with Windows made no Flowtab.lnk in the Startup folder")
    quit_program(s, launch, asks=True)
    # Capture restarted at OK may have played the file once more, into Web too.
    web = os.path.join(s.user_dir(), "Web.flt")
    before = list(t.hour_counter(web))
    e2e.check(before in ([0, 0], expected), "Web.flt counts %s after its first session" % before)

    # The replay on the next start: Web counts exactly the HTTP and HTTPS packets.
    launch = s.start_flowtab("/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window on the replay start")
    wanted = [before[0] + expected[0], before[1] + expected[1]]
    e2e.wait_until(lambda: counted(s, launch, wanted) or not launch.running(), 30, 0.25)
    got = list(t.hour_counter(web))
    e2e.check(got == wanted, "Web.flt counts %s (upload, download), not %s: the replay's web "
              "packets are %s" % (got, wanted, expected))

    # Start with Windows taken back: the link goes.
    s.ctl("post", str(FRAMEWORK_COMMAND), "1040", "0")
    e2e.check(e2e.wait_until(lambda: dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.3), "Options (1040) opened nothing")
    wait_front(s, "Flowtab")
    click(s, 1030)
    click(s, 1)
    e2e.check(e2e.wait_until(lambda: not startup_link(s), e2e.STEP_DEADLINE_S, 0.3),
              "Flowtab.lnk stayed after Start with Windows was taken back")
    quit_program(s, launch, asks=False)


if __name__ == "__main__":
    e2e.main(body)
