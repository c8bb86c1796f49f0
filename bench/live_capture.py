#!/usr/bin/env python3
"""Live capture of the installed program under Wine, measured side by side with
tcpdump, and its cost while idle.

The installer goes into a fresh prefix the way the end-to-end tests do it
(tests/e2e/make_template.py); the program then monitors only the loopback device.
For each rate a sender puts 64-byte UDP datagrams on lo to a port of the rate's
own, counted by a Filter of its own and by tcpdump (with a buffer big enough that
it takes everything). Prints one line per rate:

  capture rate=R sent=S tcpdump=T flowtab=F loss_pct=L cpu_pct=C wineserver_pct=W us_per_packet=U

then, over FLOWTAB_IDLE_S seconds (60 unless set) without traffic, the program's
and its wineserver's CPU against an idle notepad in the same prefix:

  idle cpu_pct=C wineserver_pct=W baseline_pct=B baseline_wineserver_pct=BW

Usage: live_capture.py <windows build dir> <udp_sender>. Needs CAP_NET_RAW."""

import os
import shutil
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import flowtab_e2e as e2e  # noqa: E402
import make_template  # noqa: E402
import test_live_capture as live  # noqa: E402
import traffic as t  # noqa: E402

RATES = [int(r) for r in os.environ.get("FLOWTAB_RATES", "50000,100000,200000").split(",")]
SEND_S = float(os.environ.get("FLOWTAB_SEND_S", "5"))
IDLE_S = float(os.environ.get("FLOWTAB_IDLE_S", "60"))
PAYLOAD_BYTES = 64
IPV4_BYTES = PAYLOAD_BYTES + 28
TICKS = os.sysconf("SC_CLK_TCK")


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


def pcap_counts(path):
    """{UDP destination port: datagrams} of a classic pcap file of lo (Linux cooked
    or Ethernet link headers)."""
    counts = {}
    with open(path, "rb") as f:
        data = f.read()
    link = struct.unpack_from("<I", data, 20)[0]
    link_bytes = {1: 14, 113: 16, 276: 20}[link]
    pos = 24
    while pos + 16 <= len(data):
        captured = struct.unpack_from("<I", data, pos + 8)[0]
        frame = data[pos + 16:pos + 16 + captured]
        pos += 16 + captured
        ip = frame[link_bytes:]
        if len(ip) < 24 or ip[9] != t.PROTOCOL_UDP:
            continue
        port = struct.unpack_from("!H", ip, (ip[0] & 15) * 4 + 2)[0]
        counts[port] = counts.get(port, 0) + 1
    return counts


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
    process_start, server_start, started = cpu_seconds(pid), cpu_seconds(server_pid), time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - started
    return (100 * (cpu_seconds(pid) - process_start) / wall,
            100 * (cpu_seconds(server_pid) - server_start) / wall)


def body(s, sender):
    name, crc = live.loopback_device(s)
    receivers = []

    def receiving_port():
        # A bound socket that never reads: the datagrams need no answer, and no
        # "port unreachable" goes back over lo.
        receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        receiver.bind(("127.0.0.1", 0))
        receivers.append(receiver)
        return receiver.getsockname()[1]

    probe_receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe_receiver.bind(("127.0.0.1", 0))
    probe_receiver.settimeout(5)
    probe_port = probe_receiver.getsockname()[1]
    ports = {rate: receiving_port() for rate in RATES}
    data_dir = r"C:\ProgramData\Flowtab" + "\\" + s.user
    for rate, port in ports.items():
        s.ctl("filter", data_dir + "\\RATE %d.flt" % rate, "RATE %d" % rate, "protocol", "17",
              "port", str(port))
    s.ctl("filter", data_dir + r"\E2E PROBE.flt", "E2E PROBE", "protocol", "17",
          "port", str(probe_port))
    s.ctl("options", data_dir + r"\Options.dcf", "0x%08x:0" % crc)

    pcap_path = os.path.join(s.dir, "tcpdump.pcap")
    log_path = os.path.join(s.dir, "tcpdump.log")
    log = open(log_path, "wb")
    tcpdump = subprocess.Popen(
        ["tcpdump", "-i", "lo", "-n", "-B", "131072", "-s", "128", "-w", pcap_path,
         " or ".join("udp dst port %d" % p for p in ports.values())],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
        preexec_fn=e2e._die_with_parent)
    try:
        e2e.check(e2e.wait_until(lambda: b"listening on" in open(log_path, "rb").read(), 20),
                  "tcpdump did not start")
        launch = s.start_flowtab()
        e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
        e2e.check(live.wait_for_capture(s, probe_receiver, probe_port),
                  "the program counted none of the probe datagrams within 30 s")
        pid = wine_process(s.prefix, "Flowtab.exe")
        e2e.check(pid is not None, "no Flowtab.exe process found")
        server_pid = s.server.pid
        t.keep_clear_of_hour_change(30 * len(RATES) + 10)

        measured = []
        for rate in RATES:
            before = filter_bytes(s, "RATE %d" % rate)
            cpu_start, server_start = cpu_seconds(pid), cpu_seconds(server_pid)
            started = time.monotonic()
            result = subprocess.run([sender, str(ports[rate]), str(rate), str(SEND_S)],
                                    capture_output=True, text=True, timeout=SEND_S + 60)
            e2e.check(result.returncode == 0, "udp_sender failed: %s" % result.stderr)
            sent = int(result.stdout.split()[0].split("=")[1])
            # What the program still holds arrives within a moment; the CPU it takes
            # for that counts too.
            counted = settled_bytes(s, "RATE %d" % rate) - before
            wall = time.monotonic() - started
            cpu = cpu_seconds(pid) - cpu_start
            server_cpu = cpu_seconds(server_pid) - server_start
            measured.append((rate, sent, counted // IPV4_BYTES, wall, cpu, server_cpu))
        time.sleep(1)
        tcpdump.terminate()
        tcpdump.wait(15)
        seen = pcap_counts(pcap_path)
        for rate, sent, flowtab, wall, cpu, server_cpu in measured:
            dumped = seen.get(ports[rate], 0)
            reference = max(sent, dumped)
            print("capture rate=%d sent=%d tcpdump=%d flowtab=%d loss_pct=%.3f cpu_pct=%.2f "
                  "wineserver_pct=%.2f us_per_packet=%.3f"
                  % (rate, sent, dumped, flowtab, 100.0 * (reference - flowtab) / reference,
                     100 * cpu / wall, 100 * server_cpu / wall, 1e6 * cpu / max(flowtab, 1)),
                  flush=True)

        time.sleep(2)
        idle, idle_server = idle_cost(pid, server_pid, IDLE_S)
        s.ctl("quit")
        e2e.check(launch.wait(15) is not None, "Flowtab.exe still runs 15 s after Quit")

        notepad = subprocess.Popen(["wine", "notepad.exe"], env=s.env, cwd=s.dir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            notepad_pid = e2e.wait_until(lambda: wine_process(s.prefix, "notepad.exe"), 20)
            e2e.check(notepad_pid, "notepad did not start")
            time.sleep(3)
            base, base_server = idle_cost(notepad_pid, server_pid, IDLE_S)
        finally:
            notepad.kill()
            notepad.wait()
        print("idle cpu_pct=%.2f wineserver_pct=%.2f baseline_pct=%.2f baseline_wineserver_pct=%.2f"
              % (idle, idle_server, base, base_server), flush=True)
    finally:
        if tcpdump.poll() is None:
            tcpdump.terminate()
            tcpdump.wait(15)
        log.close()
        probe_receiver.close()
        for receiver in receivers:
            receiver.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, sender = (os.path.abspath(a) for a in sys.argv[1:])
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
