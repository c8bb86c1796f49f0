#!/usr/bin/env python3
"""What the installed program costs at rest with its graphs and two graph tray
icons on, and whether it holds on to GDI objects while its graphs follow traffic,
in a network namespace of its own (own_namespace.py): other programs' loopback
traffic would otherwise reach its capture and inflate the idle figures.

The installer goes into a fresh prefix (tests/e2e/make_template.py); before the
program's first start an Options file asks for tray icons of graphs 0 and 1 and,
with the capture right, monitors only the loopback device. Once the program has
settled, its CPU time and its context switches (all threads, from /proc) and those
of its wineserver over FLOWTAB_IDLE_S seconds (60 unless set) without traffic are
measured; after it has quit, the same of an idle notepad in the same prefix:

  idle graphs=G tray=T cpu_pct=C wineserver_pct=W cs_per_s=X wineserver_cs_per_s=Y
  idle notepad cpu_pct=C wineserver_pct=W cs_per_s=X wineserver_cs_per_s=Y
  target idle_cpu_above_notepad_pct=... goal=0.15 ratio=...
  target idle_cs_per_s=... goal=30 ratio=...

(the CPU above notepad counts the program and its wineserver against notepad and
its wineserver).

G counts the visible graph windows (framework windows titled "LAN" or "Internet");
T the tray icons besides the program's own that the screen shows (a screenshot of
it goes to bench-idle/screens/idle.png in the build directory).

Then, with the capture right, datagrams go over lo for FLOWTAB_GDI_S seconds (600
unless set; 0 leaves this out) while the program monitors it, and its GDI objects
are counted at the start and once a second to the end:

  gdi start=N after_10min=M

Wine 8's GetGuiResources is a stub that answers 0, so the objects are counted in
the process's GDI handle table (flowtab_ctl gdi; stock objects left out).

Usage: idle_graphs.py <windows build dir> <udp_sender>"""

import os
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)

import flowtab_e2e as e2e  # noqa: E402
import live_capture as bench  # noqa: E402
import make_template  # noqa: E402
import own_namespace  # noqa: E402
import test_live_capture as live  # noqa: E402

IDLE_S = float(os.environ.get("FLOWTAB_IDLE_S", "60"))
GDI_S = int(os.environ.get("FLOWTAB_GDI_S", "600"))
GDI_RATE = int(os.environ.get("FLOWTAB_GDI_RATE", "2000"))
TRAY_GRAPHS = [0, 1]
GRAPH_TITLES = ("LAN", "Internet")
SETTLE_LIMIT_S = 30
SETTLED_PCT = 2.0
# Wine's standalone tray draws 16x16 icons side by side, 20 pixels apart, the first
# 2 pixels into the client area (measured: root (5,24)-(20,39) for a client area
# from (3,22)).
TRAY_ICON_PITCH = 20
TRAY_ICON_INSET = 2
TRAY_ICON_SIZE = 16


def windows_pid(launch):
    """The Windows process id flowtab_ctl run reports for the program it started."""
    def reported():
        for line in launch.output().splitlines():
            if line.startswith("pid "):
                return int(line.split()[1])
        return None
    return e2e.wait_until(reported, 20)


def graph_windows(s, pid):
    """Visible top-level framework windows of process pid titled as a graph."""
    count = 0
    for line in s.ctl("windows").splitlines():
        fields = line.split()
        if len(fields) < 5 or fields[1] != "pid" or int(fields[2]) != pid or fields[4] != "1":
            continue
        if 'class "TovWindow"' in line and any(line.endswith('text "%s"' % title)
                                               for title in GRAPH_TITLES):
            count += 1
    return count


def tray_icons(s):
    """(icons the tray shows, whether the program's own icon is one of them), read
    from the screen: Wine's tray cannot be asked who owns an icon, so in this
    prefix, where only the program adds any, each filled slot but the program's own
    is one of its graph icons."""
    code, lines = s.ctl_call("tray")
    if code != 0 or not lines or not lines[-1].startswith("tray "):
        return 0, False
    fields = lines[-1].split()
    left, top, right, bottom = (int(v) for v in fields[fields.index("client") + 1:][:4])
    width, height, data = s.screen_pixels()

    def pixel(x, y):
        i = (y * width + x) * 3
        return data[i:i + 3]

    background = pixel(left, top)
    icons, own = 0, False
    x = left + TRAY_ICON_INSET
    while x + TRAY_ICON_SIZE <= right:
        rect = (x, top + TRAY_ICON_INSET, TRAY_ICON_SIZE, TRAY_ICON_SIZE)
        differing = sum(1 for yy in range(rect[1], min(rect[1] + TRAY_ICON_SIZE, bottom))
                        for xx in range(x, x + TRAY_ICON_SIZE) if pixel(xx, yy) != background)
        if differing > TRAY_ICON_SIZE:  # more than a stray line: something is drawn
            icons += 1
            pixels = (width, height, data)
            if (e2e.count_colour(pixels, rect, e2e.ICON_GREEN) >= 6
                    and e2e.count_colour(pixels, rect, e2e.ICON_RED) >= 3):
                own = True
        x += TRAY_ICON_PITCH
    return icons, own


def settle(pid):
    """Waits until the process spends under SETTLED_PCT of a 2 s window, at most
    SETTLE_LIMIT_S."""
    end = time.monotonic() + SETTLE_LIMIT_S
    while time.monotonic() < end:
        start, started = bench.cpu_seconds(pid), time.monotonic()
        time.sleep(2)
        if 100 * (bench.cpu_seconds(pid) - start) / (time.monotonic() - started) < SETTLED_PCT:
            return


def gdi_objects(lines):
    """The object counts of flowtab_ctl gdi's lines."""
    return [int(l.split()[1]) for l in lines if l.startswith("objects ")]


def body(s, sender, refused):
    data_dir = r"C:\ProgramData\Flowtab" + "\\" + s.user
    probe_receiver = traffic_receiver = None
    interfaces = []
    if not refused:
        name, crc = live.loopback_device(s)
        interfaces = ["0x%08x:0" % crc]
        # Bound sockets that are never read: no "port unreachable" goes back over lo.
        probe_receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe_receiver.bind(("127.0.0.1", 0))
        probe_receiver.settimeout(5)
        traffic_receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        traffic_receiver.bind(("127.0.0.1", 0))
        s.ctl("filter", data_dir + r"\E2E PROBE.flt", "E2E PROBE", "protocol", "17",
              "port", str(probe_receiver.getsockname()[1]))
        s.ctl("filter", data_dir + r"\BENCH TRAFFIC.flt", "BENCH TRAFFIC", "protocol", "17",
              "port", str(traffic_receiver.getsockname()[1]))
    s.ctl("options", data_dir + r"\Options.dcf", *interfaces,
          "tray=" + ",".join(str(g) for g in TRAY_GRAPHS))

    try:
        launch = s.start_flowtab()
        e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
        pid = bench.wine_process(s.prefix, "Flowtab.exe")
        e2e.check(pid is not None, "no Flowtab.exe process found")
        win_pid = windows_pid(launch)
        e2e.check(win_pid is not None, "flowtab_ctl run reported no process id: %s"
                  % launch.output())
        if not refused:
            e2e.check(live.wait_for_capture(s, probe_receiver, probe_receiver.getsockname()[1]),
                      "the program counted none of the probe datagrams within 30 s")
        settle(pid)
        graphs = graph_windows(s, win_pid)
        icons, own = tray_icons(s)
        s.screenshot()  # what was counted, for a person to look at
        tray = icons - 1 if own else icons

        server_pid = s.server.pid
        cost = bench.idle_cost(pid, server_pid, IDLE_S)
        print("idle graphs=%d tray=%d cpu_pct=%.2f wineserver_pct=%.2f cs_per_s=%.1f "
              "wineserver_cs_per_s=%.1f" % ((graphs, tray) + cost), flush=True)

        if refused:
            print("gdi skipped: %s" % refused, flush=True)
        elif GDI_S > 0:
            port = traffic_receiver.getsockname()[1]
            start = gdi_objects(s.ctl("gdi", str(win_pid)).splitlines())
            traffic = subprocess.Popen([sender, str(port), str(GDI_RATE), str(GDI_S)],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            try:
                samples = gdi_objects(s.ctl("gdi", str(win_pid), "1000", str(GDI_S),
                                            timeout_s=GDI_S + 120).splitlines())
                out, err = traffic.communicate(timeout=60)
            finally:
                if traffic.poll() is None:
                    traffic.kill()
                    traffic.wait()
            e2e.check(traffic.returncode == 0, "udp_sender failed: %s" % err)
            counted = live.saved_counts(s, ["BENCH TRAFFIC"])["BENCH TRAFFIC"]
            e2e.check(counted != (0, 0), "the program counted none of the datagrams")
            e2e.check(start and samples, "no GDI object counts")
            label = "after_10min" if GDI_S == 600 else "after_%ds" % GDI_S
            print("gdi start=%d %s=%d" % (start[0], label, samples[-1]), flush=True)
        s.ctl("quit")
        e2e.check(launch.wait(15) is not None, "Flowtab.exe still runs 15 s after Quit")

        notepad = subprocess.Popen(["wine", "notepad.exe"], env=s.env, cwd=s.dir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            notepad_pid = e2e.wait_until(lambda: bench.wine_process(s.prefix, "notepad.exe"), 20)
            e2e.check(notepad_pid, "notepad did not start")
            settle(notepad_pid)
            base = bench.idle_cost(notepad_pid, server_pid, IDLE_S)
        finally:
            notepad.kill()
            notepad.wait()
        print("idle notepad cpu_pct=%.2f wineserver_pct=%.2f cs_per_s=%.1f "
              "wineserver_cs_per_s=%.1f" % base, flush=True)
        bench.print_target("idle_cpu_above_notepad_pct",
                           (cost[0] + cost[1]) - (base[0] + base[1]), 0.15)
        bench.print_target("idle_cs_per_s", cost[2], 30)
    finally:
        for receiver in (probe_receiver, traffic_receiver):
            if receiver is not None:
                receiver.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, sender = (os.path.abspath(a) for a in sys.argv[1:])
    inside = own_namespace.run_inside("idle")
    if inside is not None:
        return inside
    bench.use_build(build, "idle")
    make_template.make_template()
    s = e2e.Session("idle")
    try:
        s.start()
        body(s, sender, live.capture_refused())
    finally:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
