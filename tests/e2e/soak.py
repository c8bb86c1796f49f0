#!/usr/bin/env python3
"""A soak of the installed program: SOAK_MINUTES minutes (20 unless set, at least
6) of live loopback traffic at 50,000 datagrams per second, with its graphs and
their tray icons running and the main dialog opened, walked through its eight
pages and cancelled once a minute.

The program monitors only the loopback device and has two Filters of the soak's,
"SOAK UDP" (UDP, the traffic's port) and "E2E PROBE" (a port of its own that shows
when capture has begun), and two graphs, "Soak" and "Soak and probe", each with a
tray icon. udp_sender (bench/udp_sender.cpp) sends the 64-byte datagrams, one run
of 60 s per minute, the next started the moment the last ends; tcpdump takes the
same port on lo at the same time and a reader of its output counts the datagrams
and their IPv4 total lengths, the length the program counts.

Every minute one line: the minute, the program's private bytes, handles, GDI
objects and USER objects (its windows: Wine answers 0 to GetGuiResources, so
flowtab_ctl usage counts GDI objects in the handle table and windows one by one),
the datagrams sent that minute, the rate achieved and what tcpdump has counted so
far. The soak fails when private bytes, handles or GDI objects end, or peak, more
than 5 % above their value at minute 5.

At the end the program saves, quits, and the traffic it counted (every hour record
of SOAK UDP.sts, since the run may cross an hour) must equal tcpdump's in both
halves, byte for byte, as in the live-capture test: each datagram from 127.0.0.1
to 127.0.0.1 is both upload and download. The drops the capture library reported
to the program (its debug line at each save) and tcpdump's own are printed.

Usage: soak.py <windows build dir> <udp_sender>. Needs CAP_NET_RAW and tcpdump."""

import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import flowtab_e2e as e2e  # noqa: E402
import make_template  # noqa: E402
import test_live_capture as live  # noqa: E402

MINUTES = int(os.environ.get("SOAK_MINUTES", "20"))
RATE = 50000
PAYLOAD_BYTES = 64  # what udp_sender sends
FIRST_COMPARED_MINUTE = 5
ALLOWED_GROWTH = 0.05
FRAMEWORK_COMMAND = 0x83ED
# Options, Filters, Graphs, Statistics, Details, Stopwatch, Alerts, Notifications:
# the first opens the main dialog, each other one then brings its page to the front.
PAGE_COMMANDS = (1040, 1050, 1055, 1060, 1070, 1080, 1090, 1100)
PAGE_SHOWN_S = 0.7
IDCANCEL = 2
WM_QUERYENDSESSION = 0x11
HOUR_RECORD_BYTES = 20
# When in each minute the main dialog opens.
DIALOG_AT_S = 15
METRICS = ("private_bytes", "handles", "gdi_objects")


class TcpdumpCount:
    """tcpdump on lo for the soak's ports, its output read as it comes: datagrams
    and IPv4 total lengths of the counted port, and whether a sentinel has come by.
    A file would grow by gigabytes over a soak; the reader keeps only the sums."""

    def __init__(self, s, port, sentinel_port):
        e2e.check(shutil.which("tcpdump"), "tcpdump is not installed (tools/install-deps.sh)")
        self.port = port
        self.sentinel_port = sentinel_port
        self.datagrams = 0
        self.ip_bytes = 0
        self.sentinels = 0
        self.fault = None
        self.log_path = os.path.join(s.dir, "tcpdump.log")
        self.log = open(self.log_path, "wb")
        # 128 MiB of kernel buffer so that tcpdump takes everything; 48 bytes of
        # each frame hold the Ethernet, IPv4 and UDP headers.
        self.process = subprocess.Popen(
            ["tcpdump", "-i", "lo", "-n", "-B", "131072", "-s", "48", "-U", "-w", "-",
             "udp port %d or udp port %d" % (port, sentinel_port)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log,
            preexec_fn=e2e._die_with_parent)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        e2e.check(e2e.wait_until(lambda: "listening on" in self.output()
                                 or self.process.poll() is not None, 20)
                  and self.process.poll() is None, "tcpdump did not start: %s" % self.output())

    def output(self):
        with open(self.log_path, "r", errors="replace") as f:
            return f.read()

    def _read(self):
        try:
            self._count(self.process.stdout.fileno())
        except Exception as e:  # reported by the check after the soak
            self.fault = "reading tcpdump's output: %r" % e

    def _count(self, fd):
        data = bytearray()
        link_bytes = None
        pos = 0
        while True:
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                return
            data += chunk
            if link_bytes is None:
                if len(data) < 24:
                    continue
                magic, link = struct.unpack_from("<I", data, 0)[0], struct.unpack_from("<I", data, 20)[0]
                if magic != 0xA1B2C3D4:
                    raise ValueError("not a little-endian microsecond pcap stream")
                link_bytes = {1: 14, 113: 16, 276: 20}[link]
                pos = 24
            while pos + 16 <= len(data):
                captured = struct.unpack_from("<I", data, pos + 8)[0]
                end = pos + 16 + captured
                if end > len(data):
                    break
                ip = pos + 16 + link_bytes
                if end - ip >= 24 and data[ip] >> 4 == 4 and data[ip + 9] == 17:
                    total = struct.unpack_from("!H", data, ip + 2)[0]
                    udp_at = ip + (data[ip] & 15) * 4
                    if udp_at + 4 <= end:
                        source, destination = struct.unpack_from("!HH", data, udp_at)
                        if self.port in (source, destination):
                            self.datagrams += 1
                            self.ip_bytes += total
                        elif self.sentinel_port in (source, destination):
                            self.sentinels += 1
                pos = end
            del data[:pos]
            pos = 0

    def stop(self):
        """Ends tcpdump; returns its own report (captured, received, dropped by
        kernel) as a dict, empty when it printed none."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(30)
        self.log.close()
        report = {}
        for number, what in re.findall(r"(\d+) packets? (captured|received by filter|dropped by kernel)",
                                       self.output()):
            report[what] = int(number)
        return report


def hour_records(path):
    with open(path, "rb") as f:
        data = f.read()
    e2e.check(len(data) % HOUR_RECORD_BYTES == 0, "%s holds %d bytes, not whole hour records"
              % (path, len(data)))
    return [struct.unpack_from("<IQQ", data, at) for at in range(0, len(data), HOUR_RECORD_BYTES)]


def counted_bytes(s, name):
    """(upload, download) of every hour the statistics file of Filter name holds."""
    path = os.path.join(s.user_dir(), name + ".sts")
    if not os.path.isfile(path):
        return 0, 0
    records = hour_records(path)
    return sum(r[1] for r in records), sum(r[2] for r in records)


def saved_bytes(s, name):
    """What the running program has counted: asked whether the session may end, it
    saves everything, the running hour's record included, before it answers."""
    s.ctl("send", str(WM_QUERYENDSESSION), "0", "0")
    return counted_bytes(s, name)


def windows_pid(launch):
    """The Windows process id flowtab_ctl run reports for the program it started."""
    def reported():
        for line in launch.output().splitlines():
            if line.startswith("pid "):
                return int(line.split()[1])
        return None
    return e2e.wait_until(reported, 20)


def usage(s, pid):
    """{private_bytes, handles, gdi_objects, user_objects, windows} of the process."""
    fields = s.ctl("usage", str(pid)).split()
    return {fields[i]: int(fields[i + 1]) for i in range(0, len(fields) - 1, 2)}


def graph_windows(s, pid, titles):
    shown = set()
    for line in s.ctl("windows").splitlines():
        fields = line.split()
        if len(fields) >= 5 and fields[1] == "pid" and int(fields[2]) == pid and fields[4] == "1":
            for title in titles:
                if 'class "TovWindow"' in line and line.endswith('text "%s"' % title):
                    shown.add(title)
    return shown


def open_and_close_dialog(s, screenshot):
    """Opens the main dialog, shows each of its pages in turn and cancels it, so
    that every page is made, filled and destroyed once a minute."""
    s.ctl("post", str(FRAMEWORK_COMMAND), str(PAGE_COMMANDS[0]), "0")
    e2e.check(e2e.wait_until(lambda: e2e.dialog_open(s), 10, 0.3),
              "Options (%d) opened no main dialog" % PAGE_COMMANDS[0])
    for command in PAGE_COMMANDS[1:]:
        time.sleep(PAGE_SHOWN_S)
        s.ctl("post", str(FRAMEWORK_COMMAND), str(command), "0")
    time.sleep(PAGE_SHOWN_S)
    if screenshot:
        s.screenshot("soak_dialog")
    s.ctl("dialog-command", str(IDCANCEL), "5000")
    e2e.check(e2e.wait_until(lambda: not e2e.dialog_open(s), 10, 0.3),
              "Cancel left the main dialog open")


class Sender:
    """One run of udp_sender: RATE datagrams a second for 60 s."""

    def __init__(self, sender, port):
        self.started = time.monotonic()
        self.process = subprocess.Popen([sender, str(port), str(RATE), "60"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def finish(self):
        """(datagrams sent, seconds it took)."""
        out, err = self.process.communicate(timeout=120)
        e2e.check(self.process.returncode == 0, "udp_sender failed: %s" % err)
        fields = dict(f.split("=") for f in out.split())
        return int(fields["sent"]), float(fields["seconds"])

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def growth_faults(rows):
    """What grew by more than ALLOWED_GROWTH after minute FIRST_COMPARED_MINUTE,
    and the growth line to print."""
    base = next(r for r in rows if r["minute"] == FIRST_COMPARED_MINUTE)
    later = [r for r in rows if r["minute"] >= FIRST_COMPARED_MINUTE]
    faults, parts = [], []
    for metric in METRICS:
        start, end = base[metric], later[-1][metric]
        peak = max(r[metric] for r in later)
        pct = lambda v: 100.0 * (v - start) / start if start else (0.0 if v == 0 else float("inf"))
        parts.append("%s %d -> %d (%+.1f %%, peak %+.1f %%)" % (metric, start, end, pct(end), pct(peak)))
        if end > start * (1 + ALLOWED_GROWTH) or peak > start * (1 + ALLOWED_GROWTH):
            faults.append("%s grew from %d at minute %d to %d (peak %d)"
                          % (metric, start, FIRST_COMPARED_MINUTE, end, peak))
    return faults, "growth from minute %d: %s" % (FIRST_COMPARED_MINUTE, ", ".join(parts))


def print_row(row):
    print("%6s %14s %8s %6s %6s %10s %9s %12s" % (
        row["minute"], row["private_bytes"], row["handles"], row["gdi_objects"], row["windows"],
        row["sent"], row["rate"], row["tcpdump"]), flush=True)


def body(s, sender_path):
    name, crc = live.loopback_device(s)
    receivers = []

    def bound(timeout_s=None):
        # A bound socket, read only for the probe: the rest need no answer, and no
        # "port unreachable" goes back over lo.
        receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        receiver.bind(("127.0.0.1", 0))
        receiver.settimeout(timeout_s)
        receivers.append(receiver)
        return receiver, receiver.getsockname()[1]

    _, port = bound()
    probe_receiver, probe_port = bound(5)
    _, sentinel_port = bound()
    data_dir = r"C:\ProgramData\Flowtab" + "\\" + s.user
    s.ctl("filter", data_dir + r"\SOAK UDP.flt", "SOAK UDP", "protocol", "17", "port", str(port))
    s.ctl("filter", data_dir + r"\E2E PROBE.flt", "E2E PROBE", "protocol", "17",
          "port", str(probe_port))
    graphs = {"Soak": ["SOAK UDP"], "Soak and probe": ["SOAK UDP", "E2E PROBE"]}
    for graph, filters in graphs.items():
        s.ctl("graph", data_dir + "\\" + graph + ".gph", graph, *filters)
    s.ctl("options", data_dir + r"\Options.dcf", "0x%08x:0" % crc, "tray=0,1")

    tcpdump = TcpdumpCount(s, port, sentinel_port)
    sender = None
    try:
        # The capture library's drop lines are the program's debug output.
        wine_debug = s.env["WINEDEBUG"]
        s.env["WINEDEBUG"] = "-all,+debugstr"
        launch = s.start_flowtab()
        s.env["WINEDEBUG"] = wine_debug
        e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
        pid = windows_pid(launch)
        e2e.check(pid is not None, "flowtab_ctl run reported no process id: %s" % launch.output())
        e2e.check(live.wait_for_capture(s, probe_receiver, probe_port),
                  "the program counted none of the probe datagrams within 30 s")
        shown = e2e.wait_until(lambda: graph_windows(s, pid, graphs) == set(graphs), 15, 0.5)
        e2e.check(shown, "the graph windows %s do not show" % sorted(graphs))
        before = counted_bytes(s, "SOAK UDP")
        e2e.check(before == (0, 0), "SOAK UDP counted %s before the soak's traffic" % (before,))

        print("soak: %d minutes of %d datagrams/s of %d bytes to 127.0.0.1:%d; Flowtab pid %d"
              % (MINUTES, RATE, PAYLOAD_BYTES, port, pid), flush=True)
        print("%6s %14s %8s %6s %6s %10s %9s %12s" % ("minute", "private_bytes", "handles", "gdi",
                                                    "user", "sent", "rate/s", "tcpdump"))
        rows = [dict(minute=0, sent=0, rate=0, tcpdump=tcpdump.datagrams, **usage(s, pid))]
        print_row(rows[0])
        total_sent, total_s = 0, 0.0
        sender = Sender(sender_path, port)
        for minute in range(1, MINUTES + 1):
            time.sleep(max(0.0, sender.started + DIALOG_AT_S - time.monotonic()))
            open_and_close_dialog(s, screenshot=minute == 1)
            if minute == 1:
                s.screenshot("soak_graphs")
            sent, seconds = sender.finish()
            # The next minute's traffic starts before this minute is measured, so
            # that the datagrams flow without a gap.
            sender = Sender(sender_path, port) if minute < MINUTES else None
            e2e.check(launch.running(), "Flowtab.exe ended in minute %d: %s"
                      % (minute, launch.output()))
            total_sent += sent
            total_s += seconds
            rows.append(dict(minute=minute, sent=sent, rate=round(sent / seconds),
                             tcpdump=tcpdump.datagrams, **usage(s, pid)))
            print_row(rows[-1])
        print("sent %d datagrams in %.1f s: %.0f/s" % (total_sent, total_s, total_sent / total_s),
              flush=True)

        # tcpdump has taken everything sent before the first sentinel it shows.
        sentinel = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            def seen():
                sentinel.sendto(b"sentinel", ("127.0.0.1", sentinel_port))
                return tcpdump.sentinels > 0
            e2e.check(e2e.wait_until(seen, 20, 0.2), "tcpdump showed no sentinel within 20 s")
        finally:
            sentinel.close()
        # The program's count settles once what it still holds is counted.
        last = saved_bytes(s, "SOAK UDP")
        for _ in range(15):
            time.sleep(1)
            now = saved_bytes(s, "SOAK UDP")
            if now == last:
                break
            last = now
        s.ctl("quit")
        code = launch.wait(30)
        e2e.check(code is not None, "Flowtab.exe still runs 30 s after Quit")
        e2e.check(code == 0, "Flowtab.exe ended with %d after Quit, not 0" % code)
    finally:
        if sender is not None:
            sender.kill()
        report = tcpdump.stop()
        for receiver in receivers:
            receiver.close()

    faults, growth = growth_faults(rows)
    print(growth, flush=True)
    upload, download = counted_bytes(s, "SOAK UDP")
    dumped = tcpdump.ip_bytes
    library_drops = re.findall(r"(\d+) packets dropped by the capture library", launch.output())
    print("bytes (IPv4 total lengths): flowtab upload %d download %d; tcpdump %d in %d datagrams "
          "(sent %d, %d bytes); difference upload %+d download %+d"
          % (upload, download, dumped, tcpdump.datagrams, total_sent,
             total_sent * (PAYLOAD_BYTES + 28), upload - dumped, download - dumped), flush=True)
    print("drops: capture library (as the program reported it) %s; tcpdump %s"
          % (library_drops[-1] if library_drops else 0,
             ", ".join("%s %d" % item for item in report.items()) or "no report"), flush=True)
    if tcpdump.fault:
        faults.append(tcpdump.fault)
    if (upload, download) != (dumped, dumped):
        faults.append("the program counted upload %d and download %d bytes, tcpdump %d"
                      % (upload, download, dumped))
    e2e.check(not faults, "; ".join(faults))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, sender = (os.path.abspath(a) for a in sys.argv[1:])
    if MINUTES <= FIRST_COMPARED_MINUTE:
        print("SOAK_MINUTES must be more than %d: growth is measured from minute %d on"
              % (FIRST_COMPARED_MINUTE, FIRST_COMPARED_MINUTE))
        return 2
    reason = live.capture_refused()
    if reason:
        print("soak not run: %s" % reason)
        return 1
    root = os.path.join(build, "soak")
    os.environ.update(
        FLOWTAB_SETUP=os.path.join(build, "FlowtabSetup.exe"),
        FLOWTAB_EXE=os.path.join(build, "Flowtab.exe"),
        FLOWTAB_CTL=os.path.join(build, "tools", "flowtab_ctl.exe"),
        FLOWTAB_TOOLS=os.path.join(ROOT, "tools"),
        FLOWTAB_E2E_ROOT=root,
        FLOWTAB_SCREENS=os.path.join(root, "screens"))
    try:
        make_template.make_template()
    except (e2e.TestFailure, subprocess.TimeoutExpired) as e:
        print("FAIL soak: no template prefix: %s" % e)
        return 1
    return e2e.run_test("soak", lambda s: body(s, sender), deadline_s=MINUTES * 62 + 300)


if __name__ == "__main__":
    sys.exit(main())
