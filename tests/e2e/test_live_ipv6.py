#!/usr/bin/env python3
"""Counting live IPv6 traffic: Flowtab monitors only the loopback device while the
test sends UDP datagrams and a TCP exchange over ::1, and tshark records the same
ports at the same time. At Quit the Filters hold what tshark saw, byte for byte
(IPv6 lengths: 40 bytes of header and the payload length).

  "E2E UDP6"    source all, destination all, UDP, port U: each datagram from ::1
                to ::1 is on both sides, upload and download.
  "E2E TCP6"    source all, destination all, TCP, port T: the same for every segment.
  "E2E PREFIX6" source the IPv6 prefix ::1/128, destination ::/0, UDP, port U:
                the datagrams again, through prefix rules typed as text.

As in the IPv4 test, datagrams to a probe port show when capture has begun and
datagrams to a sentinel port when tshark has taken everything before them (both
over IPv4, which no IPv6 Filter here counts)."""

import os
import socket
import subprocess
import threading
import time

import flowtab_e2e as e2e
import test_live_capture as live
import traffic as t

SERVER6 = "::1"
DATAGRAM_BYTES = [0, 1, 64, 333, 1000, 1452, 1453, 4000, 9000]
REQUEST_PIECES = [100, 1000, 1900]
REPLY_BYTES = 20000


def ipv6_packets(tshark, ports):
    """(protocol, IPv6 length, destination port) of tshark's IPv6 packets on ports."""
    result = subprocess.run(
        ["tshark", "-r", tshark.path, "-Y", "ipv6", "-T", "fields", "-E", "separator=,",
         "-e", "ipv6.src", "-e", "ipv6.dst", "-e", "ipv6.nxt", "-e", "ipv6.plen",
         "-e", "udp.dstport", "-e", "tcp.dstport", "-e", "tcp.srcport"],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    e2e.check(result.returncode == 0, "tshark cannot read %s: %s" % (tshark.path, result.stderr))
    rows = []
    for line in result.stdout.splitlines():
        source, destination, protocol, payload, udp_port, tcp_port, tcp_source = line.split(",")
        e2e.check(source == "::1" and destination == "::1",
                  "tshark saw IPv6 between other addresses: %s" % line)
        port = int(udp_port or tcp_port or 0)
        if port in ports or (tcp_source and int(tcp_source) in ports):
            rows.append((int(protocol), 40 + int(payload)))
    return rows


def exchange6(listener):
    """One connection over ::1: a request in pieces, a reply, both sides closing."""
    port = listener.getsockname()[1]

    def serve():
        connection, _ = listener.accept()
        connection.settimeout(10)
        got = 0
        while got < sum(REQUEST_PIECES):
            chunk = connection.recv(65536)
            if not chunk:
                break
            got += len(chunk)
        connection.sendall(bytes(REPLY_BYTES))
        while connection.recv(65536):
            pass
        connection.close()

    server = threading.Thread(target=serve, daemon=True)
    server.start()
    client = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    client.settimeout(10)
    client.connect((SERVER6, port))
    for piece in REQUEST_PIECES:
        client.sendall(bytes(piece))
        time.sleep(0.05)
    got = 0
    while got < REPLY_BYTES:
        chunk = client.recv(65536)
        if not chunk:
            break
        got += len(chunk)
    client.shutdown(socket.SHUT_WR)
    client.recv(1)
    client.close()
    server.join(10)
    e2e.check(got == REPLY_BYTES, "the TCP exchange over ::1 fell short: %d bytes" % got)


def body(s):
    t.keep_clear_of_hour_change(50)
    name, crc = live.loopback_device(s)

    udp_receiver = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
    udp_receiver.bind((SERVER6, 0))
    udp_receiver.settimeout(5)
    udp_port = udp_receiver.getsockname()[1]
    listener = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    listener.bind((SERVER6, 0))
    listener.listen(1)
    tcp_port = listener.getsockname()[1]
    probe_receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe_receiver.bind((live.SERVER, 0))
    probe_receiver.settimeout(5)
    probe_port = probe_receiver.getsockname()[1]
    sentinel_receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sentinel_receiver.bind((live.SERVER, 0))
    sentinel_receiver.settimeout(5)
    sentinel_port = sentinel_receiver.getsockname()[1]

    data_dir = r"C:\ProgramData\Flowtab" + "\\" + s.user
    s.ctl("filter", data_dir + r"\E2E UDP6.flt", "E2E UDP6", "protocol", "17",
          "port", str(udp_port))
    s.ctl("filter", data_dir + r"\E2E TCP6.flt", "E2E TCP6", "protocol", "6",
          "port", str(tcp_port))
    s.ctl("filter", data_dir + r"\E2E PREFIX6.flt", "E2E PREFIX6", "protocol", "17",
          "port", str(udp_port), "source", "::1/128", "destination", "::/0")
    s.ctl("filter", data_dir + r"\E2E PROBE.flt", "E2E PROBE", "protocol", "17",
          "port", str(probe_port))
    s.ctl("options", data_dir + r"\Options.dcf", "0x%08x:0" % crc)

    tshark = live.Tshark(s, "(ip6 and (udp port %d or tcp port %d)) or udp port %d"
                         % (udp_port, tcp_port, sentinel_port))
    names = ["E2E UDP6", "E2E TCP6", "E2E PREFIX6"]
    try:
        launch = s.start_flowtab()
        e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
        e2e.check(live.wait_for_capture(s, probe_receiver, probe_port),
                  "the program counted none of the probe datagrams within 30 s")

        sender = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
        sender.bind((SERVER6, 0))
        for size in DATAGRAM_BYTES:
            sender.sendto(bytes(size), (SERVER6, udp_port))
            data, _ = udp_receiver.recvfrom(65536)
            e2e.check(len(data) == size, "a %d-byte datagram came as %d" % (size, len(data)))
            time.sleep(0.02)
        sender.close()
        exchange6(listener)
        e2e.check(live.wait_for_tshark(tshark, sentinel_receiver, sentinel_port),
                  "tshark printed none of the sentinel datagrams within 20 s")
        tshark.stop()
        rows = ipv6_packets(tshark, {udp_port, tcp_port})
        udp = [length for protocol, length in rows if protocol == t.PROTOCOL_UDP]
        tcp = [length for protocol, length in rows if protocol == t.PROTOCOL_TCP]
        # tshark must have seen every datagram (one IPv6 packet each: loopback's
        # MTU takes 9000 bytes whole), or comparing with it proves little.
        e2e.check(sorted(udp) == sorted(48 + n for n in DATAGRAM_BYTES),
                  "tshark's IPv6 datagrams %s are not the ones sent" % sorted(udp))
        e2e.check(tcp, "tshark saw no TCP over ::1")
        expected = {"E2E UDP6": (sum(udp), sum(udp)), "E2E TCP6": (sum(tcp), sum(tcp)),
                    "E2E PREFIX6": (sum(udp), sum(udp))}
        e2e.wait_until(lambda: live.saved_counts(s, names) == expected, e2e.STEP_DEADLINE_S,
                       interval_s=0.2)
        s.ctl("quit")
        code = launch.wait(e2e.STEP_DEADLINE_S)
        e2e.check(code == 0, "Flowtab.exe ended with %r after Quit, not 0" % code)
    finally:
        tshark.stop()
        for sock in (udp_receiver, listener, probe_receiver, sentinel_receiver):
            sock.close()

    faults = []
    for filter_name, want in expected.items():
        counted = t.hour_counter(os.path.join(s.user_dir(), filter_name + ".flt"))
        if counted != want:
            faults.append("%s: upload %d, download %d; tshark %d and %d"
                          % (filter_name, counted[0], counted[1], want[0], want[1]))
    e2e.check(not faults, "; ".join(faults) + " (%d UDP, %d TCP packets)" % (len(udp), len(tcp)))


if __name__ == "__main__":
    reason = live.capture_refused()
    if reason:
        e2e.skip(reason)
    e2e.main(body)
