#!/usr/bin/env python3
"""Counting live traffic: Flowtab monitors only the loopback device while the test
sends UDP datagrams and a TCP exchange over it, and tshark records the same ports
at the same time. At Quit the two Filters the test gave the program hold what
tshark saw, byte for byte (IPv4 total lengths).

  "E2E UDP"  source all, destination all, UDP, port U: each datagram from
             127.0.0.1 to 127.0.0.1 is on both sides, so it counts as upload and
             as download.
  "E2E TCP"  source 127.0.0.2, destination 127.0.0.1, TCP, port T: the client
             (127.0.0.2) to the listener (127.0.0.1) is upload, the way back is
             download.

A third Filter, "E2E PROBE", watches a port of its own: datagrams to it show when
the program's capture has begun, before the counted traffic starts. The program
saves its counts whenever it is asked whether the session may end, so the test
can see them while it runs. Datagrams to a sentinel port, which tshark captures
and no Filter counts, show when tshark has taken everything sent before them.

The ports are free ones the test holds for the whole run, so that nothing else on
the machine can use them meanwhile. Capturing needs CAP_NET_RAW: without it the
test is skipped."""

import os
import re
import shutil
import signal
import socket
import subprocess
import threading
import time
import zlib

import flowtab_e2e as e2e
import traffic as t

CLIENT = "127.0.0.2"
SERVER = "127.0.0.1"
DATAGRAM_BYTES = [0, 1, 64, 333, 1000, 1472, 1473, 4000, 9000]
REQUEST_PIECES = [100, 1000, 1900]
REPLY_BYTES = 20000
WM_QUERYENDSESSION = 0x11


class Tshark:
    """tshark capturing the test's ports on lo into a classic pcap file, printing
    each packet as it takes it."""

    def __init__(self, s, capture_filter):
        e2e.check(shutil.which("tshark"), "tshark is not installed (tools/install-deps.sh)")
        self.path = os.path.join(s.dir, "loopback.pcap")
        self.log_path = os.path.join(s.dir, "tshark.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            ["tshark", "-i", "lo", "-f", capture_filter, "-F", "pcap", "-w", self.path,
             "-P", "-l"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            preexec_fn=e2e._die_with_parent)
        started = e2e.wait_until(lambda: "Capturing on" in self.output()
                                 or self.process.poll() is not None, 20)
        e2e.check(started and self.process.poll() is None,
                  "tshark did not start capturing: %s" % self.output())

    def output(self):
        with open(self.log_path, "r", errors="replace") as f:
            return f.read()

    def printed_datagram_to(self, port):
        # A summary line ends in "<source port> -> <port> Len=<payload bytes>".
        return re.search(r"\D%d Len=\d" % port, self.output()) is not None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def packets(self, leave_out_port):
        """(source, destination, protocol, IPv4 total length, transport payload bytes),
        without the datagrams to leave_out_port."""
        result = subprocess.run(
            ["tshark", "-r", self.path, "-T", "fields", "-E", "separator=,", "-e", "ip.src",
             "-e", "ip.dst", "-e", "ip.proto", "-e", "ip.len", "-e", "udp.length", "-e", "tcp.len",
             "-e", "udp.dstport"],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
        e2e.check(result.returncode == 0, "tshark cannot read %s: %s" % (self.path, result.stderr))
        rows = []
        for line in result.stdout.splitlines():
            source, destination, protocol, length, udp_length, tcp_length, port = line.split(",")
            if port and int(port) == leave_out_port:
                continue
            payload = int(udp_length) - 8 if udp_length else int(tcp_length or 0)
            rows.append((source, destination, int(protocol), int(length), payload))
        return rows


def loopback_device(s):
    """(name, CRC-32) of the capture device whose description is "lo"."""
    for line in s.ctl("devices").splitlines():
        fields = line.split("\t")
        if len(fields) == 3 and fields[2] == "lo":
            name, crc = fields[0], int(fields[1], 16)
            e2e.check(crc == zlib.crc32(name.encode()),
                      "flowtab_ctl gives %08x as the CRC-32 of %s" % (crc, name))
            return name, crc
    raise e2e.TestFailure("no capture device described as \"lo\"")


def capture_refused():
    """Why this user cannot capture, or None. Found by trying what the capture
    library does first: Linux refuses a packet socket without CAP_NET_RAW, and Wine's
    library opens the devices with the rights of whoever runs the test."""
    try:
        socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003)).close()
    except PermissionError:
        return ("live capture needs CAP_NET_RAW, which this user lacks (a packet socket "
                "was refused); run as root to include it")
    return None


def saved_counts(s, filter_names):
    """{name: (upload, download)} the running program holds for these Filters: asked
    whether the session may end, it saves everything and only then answers."""
    s.ctl("send", str(WM_QUERYENDSESSION), "0", "0")
    return {name: t.hour_counter(os.path.join(s.user_dir(), name + ".flt"))
            for name in filter_names}


def wait_for_capture(s, receiver, port):
    """Sends datagrams to the probe port until the program has counted one."""
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        def counted():
            sender.sendto(b"probe", (SERVER, port))
            receiver.recvfrom(65536)
            return saved_counts(s, ["E2E PROBE"])["E2E PROBE"] != (0, 0)
        return e2e.wait_until(counted, 30, interval_s=0.2)
    finally:
        sender.close()


def wait_for_tshark(tshark, receiver, port):
    """Sends datagrams to the sentinel port until tshark has printed one."""
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        def printed():
            sender.sendto(b"sentinel", (SERVER, port))
            receiver.recvfrom(65536)
            return tshark.printed_datagram_to(port)
        return e2e.wait_until(printed, e2e.STEP_DEADLINE_S, interval_s=0.2)
    finally:
        sender.close()


def send_datagrams(receiver, port):
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind((SERVER, 0))
    receiver.settimeout(5)
    for size in DATAGRAM_BYTES:
        sender.sendto(bytes(size), (SERVER, port))
        data, _ = receiver.recvfrom(65536)
        e2e.check(len(data) == size, "a %d-byte datagram arrived as %d bytes" % (size, len(data)))
        time.sleep(0.02)
    sender.close()


def exchange(listener, port):
    """One connection from CLIENT: a request in pieces, a reply, and both sides
    closing. Returns the bytes each side received."""
    received = {}

    def serve():
        connection, _ = listener.accept()
        connection.settimeout(10)
        got = 0
        while got < sum(REQUEST_PIECES):
            chunk = connection.recv(65536)
            if not chunk:
                break
            got += len(chunk)
        received["server"] = got
        connection.sendall(bytes(REPLY_BYTES))
        while connection.recv(65536):  # until the client's end of stream
            pass
        connection.close()

    server = threading.Thread(target=serve, daemon=True)
    server.start()
    client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    client.settimeout(10)
    client.bind((CLIENT, 0))
    client.connect((SERVER, port))
    for piece in REQUEST_PIECES:
        client.sendall(bytes(piece))
        time.sleep(0.05)
    got = 0
    while got < REPLY_BYTES:
        chunk = client.recv(65536)
        if not chunk:
            break
        got += len(chunk)
    received["client"] = got
    client.shutdown(socket.SHUT_WR)
    client.recv(1)  # the listener's end of stream
    client.close()
    server.join(10)
    return received


def body(s, during_traffic=None, before_quit=None):
    """during_traffic(), when given, runs on a thread of its own while the traffic
    is sent; before_quit(expected) once the program has counted it all."""
    t.keep_clear_of_hour_change(50)
    name, crc = loopback_device(s)

    udp_receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp_receiver.bind((SERVER, 0))
    udp_port = udp_receiver.getsockname()[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((SERVER, 0))
    listener.listen(1)
    tcp_port = listener.getsockname()[1]
    probe_receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe_receiver.bind((SERVER, 0))
    probe_receiver.settimeout(5)
    probe_port = probe_receiver.getsockname()[1]
    sentinel_receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sentinel_receiver.bind((SERVER, 0))
    sentinel_receiver.settimeout(5)
    sentinel_port = sentinel_receiver.getsockname()[1]

    # The program's own settings before its start: two Filters of the test's and
    # the loopback device as the only monitored interface, in local mode.
    data_dir = r"C:\ProgramData\Flowtab" + "\\" + s.user
    s.ctl("filter", data_dir + r"\E2E UDP.flt", "E2E UDP", "protocol", "17",
          "port", str(udp_port))
    s.ctl("filter", data_dir + r"\E2E TCP.flt", "E2E TCP", "protocol", "6", "port", str(tcp_port),
          "source", CLIENT, "destination", SERVER)
    s.ctl("filter", data_dir + r"\E2E PROBE.flt", "E2E PROBE", "protocol", "17",
          "port", str(probe_port))
    s.ctl("options", data_dir + r"\Options.dcf", "0x%08x:0" % crc)
    with open(os.path.join(s.user_dir(), "Options.dcf"), "rb") as f:
        options = f.read()
    e2e.check(len(options) == t.OPTIONS_RECORD_BYTES and options[73] == 1
              and int.from_bytes(options[74:78], "little") == crc and options[138] == 0,
              "Options.dcf does not monitor %s alone" % name)

    tshark = Tshark(s, "udp port %d or tcp port %d or udp port %d"
                    % (udp_port, tcp_port, sentinel_port))
    try:
        launch = s.start_flowtab()
        e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
        # Capture starts after the main window.
        e2e.check(wait_for_capture(s, probe_receiver, probe_port),
                  "the program counted none of the probe datagrams within 30 s")
        e2e.check(launch.running(), "Flowtab.exe ended by itself: %s" % launch.output())

        beside = threading.Thread(target=during_traffic) if during_traffic else None
        if beside:
            beside.start()
        send_datagrams(udp_receiver, udp_port)
        received = exchange(listener, tcp_port)
        if beside:
            beside.join()
        e2e.check(received == {"server": sum(REQUEST_PIECES), "client": REPLY_BYTES},
                  "the TCP exchange fell short: %s" % received)
        e2e.check(wait_for_tshark(tshark, sentinel_receiver, sentinel_port),
                  "tshark printed none of the sentinel datagrams within 20 s")
        tshark.stop()
        expected, seen = expected_counts(tshark.packets(leave_out_port=sentinel_port))
        # The program has counted all of it before it is told to quit, or the wait
        # ends and the check after Quit says what is missing.
        e2e.wait_until(lambda: saved_counts(s, expected) == expected,
                       e2e.STEP_DEADLINE_S, interval_s=0.2)
        if before_quit:
            before_quit(expected)
        s.screenshot()
        s.ctl("quit")
        code = launch.wait(15)
        e2e.check(code is not None, "Flowtab.exe still runs 15 s after Quit")
        e2e.check(code == 0, "Flowtab.exe ended with %d after Quit, not 0" % code)
    finally:
        tshark.stop()
        udp_receiver.close()
        listener.close()
        probe_receiver.close()
        sentinel_receiver.close()

    faults = []
    for filter_name, (upload, download) in expected.items():
        counted = t.hour_counter(os.path.join(s.user_dir(), filter_name + ".flt"))
        if counted != (upload, download):
            faults.append("%s: upload %d, download %d; tshark %d and %d"
                          % (filter_name, counted[0], counted[1], upload, download))
    e2e.check(not faults, "; ".join(faults) + " " + seen)


def expected_counts(packets):
    """Each Filter's (upload, download) from tshark's packets, once they are shown
    to be the traffic the test made, and how many packets of each kind it saw."""
    udp = [p for p in packets if p[2] == t.PROTOCOL_UDP]
    tcp = [p for p in packets if p[2] == t.PROTOCOL_TCP]
    # tshark itself must have seen the whole exchange, or comparing with it proves little.
    e2e.check(sorted(p[3] for p in udp) == sorted(n + 28 for n in DATAGRAM_BYTES),
              "tshark's datagrams %s are not the ones sent" % [p[3] for p in udp])
    upstream = [p for p in tcp if (p[0], p[1]) == (CLIENT, SERVER)]
    downstream = [p for p in tcp if (p[0], p[1]) == (SERVER, CLIENT)]
    e2e.check(len(upstream) + len(downstream) == len(tcp),
              "tshark saw TCP segments between other addresses: %s" % tcp)
    e2e.check(sum(p[4] for p in upstream) == sum(REQUEST_PIECES)
              and sum(p[4] for p in downstream) == REPLY_BYTES,
              "tshark's TCP payloads (%d up, %d down) are not the bytes sent"
              % (sum(p[4] for p in upstream), sum(p[4] for p in downstream)))

    udp_bytes = sum(p[3] for p in udp)
    return ({"E2E UDP": (udp_bytes, udp_bytes),
             "E2E TCP": (sum(p[3] for p in upstream), sum(p[3] for p in downstream))},
            "(%d UDP, %d TCP packets)" % (len(udp), len(tcp)))


if __name__ == "__main__":
    reason = capture_refused()
    if reason:
        e2e.skip(reason)
    e2e.main(body)
