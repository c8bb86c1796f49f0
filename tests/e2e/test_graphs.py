#!/usr/bin/env python3
"""The graphs draw what happened: a recorded download with a known rate profile
(a ramp up and down over 20 s), played at its own pace with /replay <file>
/paced, shows in the "Internet" and "LAN" graph windows, and the saved
Internet.gph holds the replayed rates second by second. A second start with
another style planted (Dynamic scale, bits, text on top, label on the right,
dotted static grid) and both graph tray icons switched on is shot too."""

import os
import struct

import flowtab_e2e as e2e
from flowtab_e2e import graph_windows
import traffic as t

REPLAY_FILE = r"C:\e2e data\ramp.pcap"
REMOTE = "203.0.113.9"
WM_QUERYENDSESSION = 0x11
PACKETS_PER_SECOND = 100
# Bytes per second of each second of the recording: up in ten steps, then down.
PROFILE = [8000 * (k + 1) for k in range(10)] + [8000 * (20 - k) for k in range(10, 20)]

# Graph record fields (little-endian, packed).
GRAPH_RECORD_BYTES = 62921
VISIBLE_AT = 261
SCALE_KIND_AT = 4749
DISPLAY_UNITS_AT = 4761
TEXT_POSITION_AT = 4777
MAX_LABEL_POSITION_AT = 4779
H_GRID_STYLE_AT = 4827
V_GRID_INTERVAL_AT = 4831
V_GRID_STYLE_AT = 4835
V_GRID_MOVEMENT_AT = 4839
HISTORY_INDEX_AT = 5109
HISTORY_AT = 5321
HISTORY_SLOTS = 3600
# Options record fields.
GRAPH_TRAY_ICON_COUNT_AT = 5
GRAPH_TRAY_ICONS_AT = 7


def ramp_frames(this):
    """Packets from a remote host to this computer: "Internet" download. Each
    second of the profile is PACKETS_PER_SECOND packets, evenly spaced."""
    me, remote = t.parse_ipv4(this), t.parse_ipv4(REMOTE)
    frames = []
    for second, rate in enumerate(PROFILE):
        length = rate // PACKETS_PER_SECOND  # IPv4 total length
        payload = length - 20 - 8
        for n in range(PACKETS_PER_SECOND):
            frame = t.ethernet(t.ETHERTYPE_IPV4, t.ipv4(remote, me, t.PROTOCOL_UDP,
                                                       t.udp(443, 40000, payload)))
            frames.append((second * 1_000_000 + n * 1_000_000 // PACKETS_PER_SECOND, frame))
    return frames


def write_timed_pcap(path, frames, snap_bytes=96):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, snap_bytes, 1))
        for offset_us, frame in frames:
            kept = min(len(frame), snap_bytes)
            f.write(struct.pack("<IIII", 1700000000 + offset_us // 1_000_000, offset_us % 1_000_000,
                                kept, len(frame)))
            f.write(frame[:kept])


def history(path):
    """Download rates of the saved graph's ring, oldest first, newest last."""
    with open(path, "rb") as f:
        data = f.read()
    e2e.check(len(data) == GRAPH_RECORD_BYTES, "%s holds %d bytes" % (path, len(data)))
    newest = struct.unpack_from("<I", data, HISTORY_INDEX_AT)[0]
    rates = []
    for back in range(HISTORY_SLOTS - 1, -1, -1):
        slot = (newest - back) % HISTORY_SLOTS
        rates.append(struct.unpack_from("<QQ", data, HISTORY_AT + 16 * slot)[1])
    return rates


def matches_profile(samples):
    """Whether the samples follow the profile. A sample is the average rate
    since the previous tick, and on a busy machine a tick can come late (one
    sample then spans two or three seconds of the recording) or early (less
    than one). So some walk through the profile, each sample spanning 0 to 3
    of its seconds after the last one, must put every sample between the
    lowest and highest of the seconds it straddles (within 15 %), cover the
    whole recording, and hold it all: the samples weighted by their spans add
    up to the recording within 10 %, widened by half a second of the peak rate
    for each sample whose span is not one second."""
    peak, total = max(PROFILE), sum(PROFILE)

    def fits(value, first, last):
        # Second j of the walk is PROFILE[j - 1]; before and after it, quiet.
        window = [PROFILE[j - 1] if 1 <= j <= len(PROFILE) else 0
                  for j in range(first - 1, last + 1)]
        return 0.85 * min(window) - 800 <= value <= 1.15 * max(window) + 800

    # At each sample, the positions it can start at, each with the weighted
    # sums and counts of irregular spans the walks to it give.
    walks = {start: {(0.0, 0)} for start in (1, 2, 3)}
    for value in samples:
        after = {}
        for start, ways in walks.items():
            for span in (0, 1, 2, 3):
                if not fits(value, start, start + max(span, 1) - 1):
                    continue
                weight = span if span else 0.5
                for weighted, irregular in ways:
                    after.setdefault(start + span, set()).add(
                        (round(weighted + value * weight, -2), irregular + (span != 1)))
        walks = after
    for end, ways in walks.items():
        if end < len(PROFILE) + 1:
            continue  # the recording's last seconds are not covered
        for weighted, irregular in ways:
            if abs(weighted - total) <= 0.1 * total + 0.5 * peak * irregular:
                return True
    return False


def save_and_read(s, launch, path):
    """Asks the program to save (it answers once saved) and reads path."""
    e2e.check(e2e.wait_until(lambda: s.ctl_call("send", str(WM_QUERYENDSESSION), "0", "0")[0] == 0
                             or not launch.running(), e2e.STEP_DEADLINE_S, 0.25),
              "the program did not save")
    e2e.check(launch.running(), "Flowtab.exe ended: %s" % launch.output())
    with open(path, "rb") as f:
        return f.read()


def quit_program(s, launch):
    s.ctl("quit")
    code = launch.wait(15)
    e2e.check(code == 0, "Flowtab.exe ended with %s after Quit, not 0" % code)


def body(s):
    t.keep_clear_of_hour_change(80)
    this = t.local_addresses(s)[0]
    write_timed_pcap(s.unix_path(REPLAY_FILE), ramp_frames(this))
    internet = os.path.join(s.user_dir(), "Internet.gph")
    total = sum(PROFILE)

    launch = s.start_flowtab("/replay", REPLAY_FILE, "/paced")
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    s.close_first_start_dialog()
    windows = e2e.wait_until(lambda: len(graph_windows(s)) == 2 and graph_windows(s),
                             e2e.STEP_DEADLINE_S, 0.3)
    e2e.check(windows, "the LAN and Internet graph windows did not show: %s" % s.x_windows())
    # The whole window is its caption: dragged by the middle of its plot, LAN
    # moves out from over Internet. The drag waits until the X server shows LAN
    # where Windows has it (on a busy machine the mapping can lag, and a press
    # there would reach the screen behind); a drag that moved nothing is made
    # again, one that moved LAN elsewhere fails.
    x, y, w, h = windows["LAN"]
    target = (x + 200, y - 40)

    def drag_lan():
        if graph_windows(s)["LAN"][:2] != (x, y):
            return True  # the last drag's move came late
        if ("LAN", x, y, w, h) not in s.x_windows():
            return False
        e2e.xdotool(s, "mousemove", str(x + w // 2), str(y + h // 2), "mousedown", "1")
        e2e.xdotool(s, "mousemove", str(x + w // 2 + 60), str(y + h // 2 - 10))
        e2e.xdotool(s, "mousemove", str(x + w // 2 + 200), str(y + h // 2 - 40), "mouseup", "1")
        e2e.wait_until(lambda: graph_windows(s)["LAN"][:2] != (x, y), 3, 0.3)
        return graph_windows(s)["LAN"][:2] != (x, y)
    e2e.wait_until(drag_lan, e2e.STEP_DEADLINE_S, 0.3)
    moved = e2e.wait_until(lambda: graph_windows(s)["LAN"][:2] == target and graph_windows(s),
                           e2e.STEP_DEADLINE_S, 0.3)
    e2e.check(moved, "dragging LAN by its plot moved it to %s, not %s"
              % (graph_windows(s)["LAN"][:2], target))
    # Played at its pace, the recording is not all counted at once.
    data = save_and_read(s, launch, os.path.join(s.user_dir(), "Internet.flt"))
    early = struct.unpack_from("<QQ", data, t.HOUR_COUNTER_AT)[1]
    e2e.check(early < total * 0.8, "%d of %d bytes counted right after the start: not paced"
              % (early, total))

    def all_counted():
        data = save_and_read(s, launch, os.path.join(s.user_dir(), "Internet.flt"))
        return struct.unpack_from("<QQ", data, t.HOUR_COUNTER_AT)[1] == total
    e2e.check(e2e.wait_until(all_counted, 40, 0.5), "the replay was not counted in 40 s")

    def quiet_after_traffic():
        """The saved rates once a quiet sample follows the last second of traffic."""
        save_and_read(s, launch, internet)
        rates = history(internet)
        return rates[-1] == 0 and any(rates) and rates
    rates = e2e.wait_until(quiet_after_traffic, e2e.STEP_DEADLINE_S, 0.5) or history(internet)
    s.screenshot("graphs")
    s.screenshot("manual_graphs", e2e.bounding_rect(list(graph_windows(s).values()), margin=6))
    nonzero = [i for i, v in enumerate(rates) if v]
    e2e.check(nonzero, "Internet.gph holds no rate")
    samples = rates[nonzero[0]:nonzero[-1] + 1]
    e2e.check(matches_profile(samples), "the saved rates %s do not follow the profile %s"
              % (samples, PROFILE))
    quit_program(s, launch)

    # Another style for Internet, and both graph tray icons.
    with open(internet, "r+b") as f:
        for offset, value in ((SCALE_KIND_AT, 1), (DISPLAY_UNITS_AT, 1), (TEXT_POSITION_AT, 1),
                              (MAX_LABEL_POSITION_AT, 2), (H_GRID_STYLE_AT, 2),
                              (V_GRID_STYLE_AT, 2), (V_GRID_MOVEMENT_AT, 1)):
            f.seek(offset)
            f.write(struct.pack("<h", value))
        f.seek(V_GRID_INTERVAL_AT)
        f.write(struct.pack("<i", 5))
    options_path = os.path.join(s.user_dir(), "Options.dcf")
    with open(options_path, "r+b") as f:
        f.seek(GRAPH_TRAY_ICON_COUNT_AT)
        f.write(struct.pack("<HHH", 2, 0, 1))

    launch = s.start_flowtab("/replay", REPLAY_FILE, "/paced")
    e2e.check(s.main_window() is not None, "no main window on the second start")
    windows = e2e.wait_until(lambda: len(graph_windows(s)) == 2 and graph_windows(s),
                             e2e.STEP_DEADLINE_S, 0.3)
    e2e.check(windows, "the graph windows did not show again")
    e2e.check(windows["LAN"] == moved["LAN"], "LAN opened at %s, not where it was moved to, %s"
              % (windows["LAN"], moved["LAN"]))
    rect = e2e.wait_until(lambda: e2e.tray_icon_rect(s), e2e.STEP_DEADLINE_S, 0.5)
    e2e.check(rect is not None, "the tray shows no program icon")
    tray = (0, 0, rect[0] + rect[2], rect[1] + rect[3])
    x, y, w, h = windows["Internet"]

    def styled_screen():
        """What the screen shows of the new style, once the ramp is under way."""
        pixels = s.screen_pixels()
        # Internet's rate text is on top now: white under its caption.
        text = e2e.count_colour(pixels, (x + 4, y + 24, w - 8, 3), (255, 255, 255), 8)
        # The graph icons' frame (COLORREF 0xB40000: blue 180) and interior: 60
        # frame pixels per icon, the bars covering part of the interior.
        frame = e2e.count_colour(pixels, tray, (0, 0, 0xB4), 4)
        interior = e2e.count_colour(pixels, tray, (0x28, 0x78, 0xB4), 4)
        return text, frame, interior

    seen = e2e.wait_until(lambda: (lambda v: v[0] > 0 and v[1] == 2 * 60 and v[2] > 0 and v)(
        styled_screen()), e2e.STEP_DEADLINE_S, 0.5)
    shot = s.screenshot("graphs_style2")
    if not seen:
        text, frame, interior = styled_screen()
        e2e.check(text > 0, "no text band at the top of Internet (see %s)" % shot)
        e2e.check(False, "the tray shows %d frame and %d interior pixels of graph icons, not two "
                  "icons' worth (see %s)" % (frame, interior, shot))

    # A right click in a graph window opens the graph menu; its Hide hides that
    # graph only.
    x, y, w, h = windows["LAN"]
    menu = e2e.open_menu_by_click(s, x + w // 2, y + h // 2, "TovWindow")
    found = e2e.menu_rows(menu)
    texts = [text for text, _, _ in found]
    e2e.check(len(texts) == 17 and texts[9] == "Window" and texts[10] == "Hide"
              and texts[11] == "Clear", "the graph window's menu is %s" % texts)
    _, mx, my = found[10]
    e2e.xdotool(s, "mousemove", str(mx), str(my), "click", "1")
    e2e.check(e2e.wait_until(lambda: list(graph_windows(s)) == ["Internet"],
                             e2e.STEP_DEADLINE_S, 0.3),
              "Hide in LAN's menu left %s showing" % list(graph_windows(s)))
    lan = save_and_read(s, launch, os.path.join(s.user_dir(), "LAN.gph"))
    e2e.check(lan[VISIBLE_AT] == 0, "LAN.gph does not keep LAN hidden")

    # LAN's tray icon (the first: icons are added from the last list entry to the
    # first) offers Show for its hidden graph, and Show brings back LAN alone.
    menu = e2e.open_menu_by_click(s, 12, 31, "TovAppMenuPopup")
    found = e2e.menu_rows(menu)
    e2e.check(len(found) == 15 and found[9][0] == "Show",
              "LAN's tray icon menu is %s" % [text for text, _, _ in found])
    e2e.xdotool(s, "mousemove", str(found[9][1]), str(found[9][2]), "click", "1")
    e2e.check(e2e.wait_until(lambda: sorted(graph_windows(s)) == ["Internet", "LAN"],
                             e2e.STEP_DEADLINE_S, 0.3),
              "Show in LAN's tray menu left %s showing" % list(graph_windows(s)))
    quit_program(s, launch)


if __name__ == "__main__":
    e2e.main(body)
