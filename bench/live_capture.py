#!/usr/bin/env python3
"""Live capture of the installed program under Wine, measured side by side with
tcpdump, and its cost while idle, in a network namespace of its own (see
own_namespace.py) so that nothing else on the machine adds to its loopback.

The installer goes into a fresh prefix the way the end-to-end tests do it
(tests/e2e/make_template.py); the program then monitors only the loopback device.
Each run puts UDP datagrams on lo to a port of the run's own, counted by a Filter of
its own and by a tcpdump of its own (with a buffer big enough that it takes
everything): minimum-size datagrams (64 bytes of payload) at FLOWTAB_RATES, then
at 400,000 a second and at the senders' ceiling (FLOWTAB_SENDERS senders, 2 unless
set, each as fast as it can), 1472-byte datagrams (full 1514-byte frames) at
400,000 a second and at the ceiling, and IPv6 datagrams over ::1 at 100,000 a
second. Prints one line per run:

  capture run=N bytes=P rate=R sent=S achieved=A tcpdump=T tcpdump_dropped=D flowtab=F
    loss_pct=L cpu_pct=C wineserver_pct=W us_per_packet=U cs_per_s=X

(U is the program's and its wineserver's CPU time per packet counted, X the
program's context switches a second over the run), then, over
FLOWTAB_IDLE_S seconds (60 unless set) without traffic, the program's and its
wineserver's CPU and context switches a second against an idle notepad in the same
prefix:

  idle cpu_pct=C wineserver_pct=W cs_per_s=X wineserver_cs_per_s=Y baseline_pct=B
    baseline_wineserver_pct=BW baseline_cs_per_s=BX baseline_wineserver_cs_per_s=BY

and last each capture target as its figure over the goal:

  target NAME=VALUE goal=G ratio=VALUE/G

Usage: live_capture.py <windows build dir> <udp_sender>. Needs CAP_NET_RAW."""

import os
import re
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

sys.path.insert(0, HERE)

import flowtab_e2e as e2e  # noqa: E402
import make_template  # noqa: E402
import own_namespace  # noqa: E402
import test_live_capture as live  # noqa: E402
import traffic as t  # noqa: E402

RATES = [int(r) for r in os.environ.get("FLOWTAB_RATES", "50000,100000,200000").split(",")]
SEND_S = float(os.environ.get("FLOWTAB_SEND_S", "5"))
IDLE_S = float(os.environ.get("FLOWTAB_IDLE_S", "60"))
SENDERS = int(os.environ.get("FLOWTAB_SENDERS", "2"))
MIN_PAYLOAD = 64
FULL_PAYLOAD = 1472  # a 1500-byte IPv4 packet, a 1514-byte frame
# Asked of the senders for their ceiling: more than they can send.
CEILING = 20000000
KNEE = 400000
IPV6_RATE = 100000
TICKS = os.sysconf("SC_CLK_TCK")

# The runs: (label, payload bytes, datagrams a second or CEILING, address).
RUNS = ([("min", MIN_PAYLOAD, rate, "127.0.0.1") for rate in RATES]
        + [("min", MIN_PAYLOAD, KNEE, "127.0.0.1"), ("min", MIN_PAYLOAD, CEILING, "127.0.0.1"),
           ("full", FULL_PAYLOAD, KNEE, "127.0.0.1"), ("full", FULL_PAYLOAD, CEILING, "127.0.0.1"),
           ("ipv6", MIN_PAYLOAD, IPV6_RATE, "::1")])


def cpu_seconds(pid):
    """User plus system time of a process and all its threads."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wine_process(prefix, name):
    """PID of the process of this prefix whose command line names name."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                program = f.read().split(b"\0")[0].decode(errors="replace")
            # The program itself, not a launcher that names it as an argument.
            if not program.replace("\\", "/").lower().endswith("/" + name.lower()):
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in env:
            return int(entry)
    return None


def context_switches(pid):
    """Voluntary and forced context switches of all of a process's threads so far
    (threads that have ended meanwhile are left out)."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def ip_bytes(payload, address):
    """The length the program counts for one datagram: its IP packet."""
    return payload + 8 + (40 if ":" in address else 20)


class Tcpdump:
    """A tcpdump on lo for one port, whose own count is read when it ends."""

    def __init__(self, directory, port):
        self.log_path = os.path.join(directory, "tcpdump-%d.log" % port)
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            ["tcpdump", "-i", "lo", "-n", "-B", "131072", "-s", "128", "-w", "/dev/null",
             "udp dst port %d" % port],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            preexec_fn=e2e._die_with_parent)
        e2e.check(e2e.wait_until(lambda: b"listening on" in open(self.log_path, "rb").read(), 20),
                  "tcpdump did not start")

    def stop(self):
        """(packets captured, packets dropped by the kernel)."""
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(30)
        self.log.close()
        text = open(self.log_path, errors="replace").read()

        def number(what):
            found = re.search(r"(\d+) packets? %s" % what, text)
            return int(found.group(1)) if found else -1
        return number("captured"), number("dropped by kernel")


def send(sender, port, rate, payload, address):
    """SENDERS senders at rate / SENDERS each for SEND_S seconds; datagrams sent."""
    share = rate / SENDERS
    processes = [subprocess.Popen([sender, str(port), str(share), str(SEND_S), str(payload),
                                   address], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True) for _ in range(SENDERS)]
    sent = 0
    for process in processes:
        out, err = process.communicate(timeout=SEND_S + 60)
        e2e.check(process.returncode == 0, "udp_sender failed: %s" % err)
        sent += int(out.split()[0].split("=")[1])
    return sent


def filter_bytes(s, name):
    upload, download = live.saved_counts(s, [name])[name]
    return upload


def settled_bytes(s, name, limit_s=15):
    """The Filter's count once two saves a second apart agree."""
    last = filter_bytes(s, name)
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        time.sleep(1)
        now = filter_bytes(s, name)
        if now == last:
            break
        last = now
    return last


def use_build(build, name):
    """Points the end-to-end harness at the Windows build and at prefixes and
    screenshots of its own in <build>/bench-<name>."""
    os.environ.update(
        FLOWTAB_SETUP=os.path.join(build, "FlowtabSetup.exe"),
        FLOWTAB_EXE=os.path.join(build, "Flowtab.exe"),
        FLOWTAB_CTL=os.path.join(build, "tools", "flowtab_ctl.exe"),
        FLOWTAB_TOOLS=os.path.join(ROOT, "tools"),
        FLOWTAB_E2E_ROOT=os.path.join(build, "bench-" + name),
        FLOWTAB_SCREENS=os.path.join(build, "bench-" + name, "screens"))


def idle_cost(pid, server_pid, seconds):
    """(CPU percent, its wineserver's, context switches a second, its wineserver's)."""
    process_start, server_start = cpu_seconds(pid), cpu_seconds(server_pid)
    switches, server_switches = context_switches(pid), context_switches(server_pid)
    started = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - started
    return (100 * (cpu_seconds(pid) - process_start) / wall,
            100 * (cpu_seconds(server_pid) - server_start) / wall,
            (context_switches(pid) - switches) / wall,
            (context_switches(server_pid) - server_switches) / wall)


def print_target(name, value, goal):
    """One target as its figure over the goal (a goal of 0 compares with 0.001)."""
    print("target %s=%.4g goal=%g ratio=%.3f" % (name, value, goal, value / (goal or 0.001)),
          flush=True)


def body(s, sender):
    name, crc = live.loopback_device(s)
    receivers = []

    def receiving_port(address):
        # A bound socket that never reads: the datagrams need no answer, and no
        # "port unreachable" goes back over lo.
        receiver = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET,
                                 socket.SOCK_DGRAM)
        receiver.bind((address, 0))
        receivers.append(receiver)
        return receiver.getsockname()[1]

    probe_receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe_receiver.bind(("127.0.0.1", 0))
    probe_receiver.settimeout(5)
    probe_port = probe_receiver.getsockname()[1]
    ports = [receiving_port(run[3]) for run in RUNS]
    data_dir = r"C:\ProgramData\Flowtab" + "\\" + s.user
    for port in ports:
        s.ctl("filter", data_dir + "\\PORT %d.flt" % port, "PORT %d" % port, "protocol", "17",
              "port", str(port))
    s.ctl("filter", data_dir + r"\E2E PROBE.flt", "E2E PROBE", "protocol", "17",
          "port", str(probe_port))
    s.ctl("options", data_dir + r"\Options.dcf", "0x%08x:0" % crc)

    try:
        launch = s.start_flowtab()
        e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
        e2e.check(live.wait_for_capture(s, probe_receiver, probe_port),
                  "the program counted none of the probe datagrams within 30 s")
        pid = wine_process(s.prefix, "Flowtab.exe")
        e2e.check(pid is not None, "no Flowtab.exe process found")
        server_pid = s.server.pid
        t.keep_clear_of_hour_change(30 * len(RUNS) + 10)

        results = {}
        for (label, payload, rate, address), port in zip(RUNS, ports):
            dump = Tcpdump(s.dir, port)
            before = filter_bytes(s, "PORT %d" % port)
            cpu_start, server_start = cpu_seconds(pid), cpu_seconds(server_pid)
            switches = context_switches(pid)
            started = time.monotonic()
            sent = send(sender, port, rate, payload, address)
            # What the program still holds arrives within a moment; the CPU it takes
            # for that counts too.
            counted = (settled_bytes(s, "PORT %d" % port) - before) // ip_bytes(payload, address)
            wall = time.monotonic() - started
            cpu = cpu_seconds(pid) - cpu_start
            server_cpu = cpu_seconds(server_pid) - server_start
            switches = context_switches(pid) - switches
            time.sleep(0.5)
            dumped, dump_dropped = dump.stop()
            reference = max(sent, dumped)
            loss = 100.0 * (reference - counted) / max(reference, 1)
            us = 1e6 * (cpu + server_cpu) / max(counted, 1)
            results[(label, rate)] = (loss, us)
            print("capture run=%s bytes=%d rate=%s sent=%d achieved=%d tcpdump=%d "
                  "tcpdump_dropped=%d flowtab=%d loss_pct=%.3f cpu_pct=%.2f wineserver_pct=%.2f "
                  "us_per_packet=%.3f cs_per_s=%.0f"
                  % (label, payload, "ceiling" if rate == CEILING else rate, sent,
                     sent / SEND_S, dumped, dump_dropped, counted, loss, 100 * cpu / wall,
                     100 * server_cpu / wall, us, switches / wall), flush=True)

        time.sleep(2)
        idle = idle_cost(pid, server_pid, IDLE_S)
        s.ctl("quit")
        e2e.check(launch.wait(15) is not None, "Flowtab.exe still runs 15 s after Quit")

        notepad = subprocess.Popen(["wine", "notepad.exe"], env=s.env, cwd=s.dir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            notepad_pid = e2e.wait_until(lambda: wine_process(s.prefix, "notepad.exe"), 20)
            e2e.check(notepad_pid, "notepad did not start")
            time.sleep(3)
            base = idle_cost(notepad_pid, server_pid, IDLE_S)
        finally:
            notepad.kill()
            notepad.wait()
        print("idle cpu_pct=%.2f wineserver_pct=%.2f cs_per_s=%.1f wineserver_cs_per_s=%.1f "
              "baseline_pct=%.2f baseline_wineserver_pct=%.2f baseline_cs_per_s=%.1f "
              "baseline_wineserver_cs_per_s=%.1f" % (idle + base), flush=True)

        print_target("loss_1472_at_400k_pct", results[("full", KNEE)][0], 0)
        print_target("loss_1472_at_ceiling_pct", results[("full", CEILING)][0], 0.05)
        print_target("loss_min_at_ceiling_pct", results[("min", CEILING)][0], 0)
        print_target("us_per_packet_1472_at_400k", results[("full", KNEE)][1], 0.3)
        print_target("us_per_packet_min_at_400k", results[("min", KNEE)][1], 0.25)
        print_target("loss_ipv6_at_100k_pct", results[("ipv6", IPV6_RATE)][0], 0)
    finally:
        probe_receiver.close()
        for receiver in receivers:
            receiver.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, sender = (os.path.abspath(a) for a in sys.argv[1:])
    inside = own_namespace.run_inside("live")
    if inside is not None:
        return inside
    reason = live.capture_refused()
    if reason:
        print("live capture skipped: %s" % reason)
        return 0
    if not shutil.which("tcpdump"):
        print("live capture skipped: tcpdump is not installed")
        return 0
    use_build(build, "live")
    make_template.make_template()
    s = e2e.Session("live")
    try:
        s.start()
        body(s, sender)
    finally:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
