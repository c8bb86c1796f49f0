#!/usr/bin/env python3
"""IPv6 on a real link, and "Only local traffic" that stays local. The test builds
a small LAN of network namespaces: this computer's namespace holds a bridge br0
(a unique local address fd00:6::1/64 and its link-local address) with two other
hosts, A (fd00:6::a) and B (fd00:6::b), each on a veth port of it. Wine runs inside
this computer's namespace and Flowtab monitors br0 in local mode, while tcpdump
holds br0 promiscuous beside it, as a packet analyser would.

This computer sends UDP datagrams to A over the ULA and over link-local addresses,
A answers, and A sends datagrams to B: br0 passes those up only because tcpdump
made it promiscuous. Flowtab's Filter (UDP, the test's port, all addresses) must
hold exactly the bytes of the frames tcpdump saw from or to br0's MAC address
(IPv6 lengths), and none of A's traffic with B, which tcpdump saw too."""

import os
import signal
import struct
import subprocess
import zlib

import flowtab_e2e as e2e
import test_live_capture as live
import traffic as t

# Named for this process: namespace names are the machine's, and another run of
# this test may be making its own LAN at the same time.
NS_ME, NS_A, NS_B = ("ft6%s%d" % (host, os.getpid()) for host in ("me", "a", "b"))
MAC_ME, MAC_A, MAC_B = "02:00:00:00:06:01", "02:00:00:00:06:0a", "02:00:00:00:06:0b"
ULA_ME, ULA_A, ULA_B = "fd00:6::1", "fd00:6::a", "fd00:6::b"
PORT = 40606
PROBE_PORT = 40607
SIZES = [0, 1, 100, 1000, 1400]

SENDER = r"""
import socket, sys
family_address, port, sizes = sys.argv[1], int(sys.argv[2]), [int(n) for n in sys.argv[3:]]
s = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
for size in sizes:
    s.sendto(bytes(size), socket.getaddrinfo(family_address, port, socket.AF_INET6,
                                             socket.SOCK_DGRAM)[0][4])
"""


def sh(*args):
    result = subprocess.run(args, capture_output=True, text=True)
    e2e.check(result.returncode == 0, "%s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout


def send(namespace, address, port, sizes):
    sh("ip", "netns", "exec", namespace, "python3", "-c", SENDER, address, str(port),
       *[str(n) for n in sizes])


def remove_namespaces():
    for ns in (NS_ME, NS_A, NS_B):
        subprocess.run(["ip", "netns", "del", ns], capture_output=True)


def make_lan():
    remove_namespaces()
    for ns in (NS_ME, NS_A, NS_B):
        sh("ip", "netns", "add", ns)
        # Addresses usable at once: no duplicate address detection to wait for.
        for key in ("all", "default"):
            sh("ip", "netns", "exec", ns, "sysctl", "-q", "-w",
               "net.ipv6.conf.%s.accept_dad=0" % key)
        sh("ip", "-n", ns, "link", "set", "lo", "up")
    sh("ip", "-n", NS_ME, "link", "add", "br0", "address", MAC_ME, "type", "bridge")
    for ns, mac, ula, port in ((NS_A, MAC_A, ULA_A, "vetha"), (NS_B, MAC_B, ULA_B, "vethb")):
        sh("ip", "link", "add", port, "netns", NS_ME, "type", "veth", "peer", "name", "eth0",
           "netns", ns)
        sh("ip", "-n", NS_ME, "link", "set", port, "master", "br0", "up")
        sh("ip", "-n", ns, "link", "set", "eth0", "address", mac, "up")
        sh("ip", "-n", ns, "addr", "add", ula + "/64", "dev", "eth0", "nodad")
    sh("ip", "-n", NS_ME, "link", "set", "br0", "up")
    sh("ip", "-n", NS_ME, "addr", "add", ULA_ME + "/64", "dev", "br0", "nodad")


def link_local(mac):
    """The EUI-64 link-local address the kernel gives an interface with mac."""
    b = [int(x, 16) for x in mac.split(":")]
    b[0] ^= 2
    groups = [(b[0] << 8) | b[1], (b[2] << 8) | 0xFF, 0xFE00 | b[3], (b[4] << 8) | b[5]]
    return "fe80::" + ":".join("%x" % g for g in groups)


def frames(path):
    """(destination MAC, source MAC, IPv6 length) of each frame in a pcap file."""
    with open(path, "rb") as f:
        data = f.read()
    out = []
    at = 24
    while at + 16 <= len(data):
        captured = struct.unpack_from("<I", data, at + 8)[0]
        frame = data[at + 16:at + 16 + captured]
        at += 16 + captured
        if len(frame) >= 54 and frame[12:14] == b"\x86\xdd":
            out.append((frame[0:6], frame[6:12], 40 + int.from_bytes(frame[18:20], "big")))
    return out


def body(s):
    t.keep_clear_of_hour_change(60)
    device = None
    for line in s.ctl("devices").splitlines():
        fields = line.split("\t")
        if len(fields) == 3 and fields[2] == "br0":
            device = fields[0]
    e2e.check(device, "Wine's capture library lists no br0 in %s: %s" % (NS_ME, s.ctl("devices")))
    crc = zlib.crc32(device.encode())

    data_dir = r"C:\ProgramData\Flowtab" + "\\" + s.user
    s.ctl("filter", data_dir + r"\E2E LAN6.flt", "E2E LAN6", "protocol", "17", "port", str(PORT))
    s.ctl("filter", data_dir + r"\E2E PROBE.flt", "E2E PROBE", "protocol", "17",
          "port", str(PROBE_PORT))
    s.ctl("options", data_dir + r"\Options.dcf", "0x%08x:0" % crc)

    # The other program: tcpdump, promiscuous (its default) on br0, every packet
    # written at once.
    capture = os.path.join(s.dir, "br0.pcap")
    log = open(os.path.join(s.dir, "tcpdump.log"), "wb")
    tcpdump = subprocess.Popen(["ip", "netns", "exec", NS_ME, "tcpdump", "-i", "br0", "-U", "-w",
                                capture, "ip6 and udp port %d" % PORT],
                               stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    try:
        e2e.check(e2e.wait_until(lambda: os.path.exists(capture), e2e.STEP_DEADLINE_S),
                  "tcpdump did not start on br0")
        launch = s.start_flowtab()
        e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())

        def probe_counted():
            send(NS_ME, ULA_A, PROBE_PORT, [10])
            return live.saved_counts(s, ["E2E PROBE"])["E2E PROBE"] != (0, 0)
        e2e.check(e2e.wait_until(probe_counted, 30, interval_s=0.3),
                  "the program counted none of the probe datagrams within 30 s")

        # This computer with A over the ULA and link-local, A's answers, and A with B.
        ll_a = link_local(MAC_A) + "%br0"
        send(NS_ME, ULA_A, PORT, SIZES)
        send(NS_ME, ll_a, PORT, SIZES)
        send(NS_A, ULA_ME, PORT, SIZES)
        send(NS_A, link_local(MAC_ME) + "%eth0", PORT, SIZES)
        send(NS_A, ULA_B, PORT, SIZES)
        send(NS_B, ULA_A, PORT, SIZES)
        sent = 6 * len(SIZES)
        e2e.check(e2e.wait_until(lambda: len(frames(capture)) >= sent, e2e.STEP_DEADLINE_S,
                                 interval_s=0.2),
                  "tcpdump saw %d of the %d datagrams" % (len(frames(capture)), sent))
    finally:
        tcpdump.send_signal(signal.SIGINT)
        tcpdump.wait(10)
        log.close()

    me = bytes.fromhex(MAC_ME.replace(":", ""))
    seen = frames(capture)
    own = [length for destination, source, length in seen
           if me in (destination, source) or destination[0] & 1]
    others = [length for destination, source, length in seen
              if not (me in (destination, source) or destination[0] & 1)]
    e2e.check(len(own) == 4 * len(SIZES), "tcpdump saw %d of this computer's %d datagrams"
              % (len(own), 4 * len(SIZES)))
    e2e.check(len(others) == 2 * len(SIZES),
              "tcpdump saw %d datagrams between A and B, not %d: br0 was not promiscuous"
              % (len(others), 2 * len(SIZES)))
    expected = {"E2E LAN6": (sum(own), sum(own))}
    e2e.wait_until(lambda: live.saved_counts(s, ["E2E LAN6"]) == expected, e2e.STEP_DEADLINE_S,
                   interval_s=0.2)
    s.ctl("quit")
    e2e.check(launch.wait(e2e.STEP_DEADLINE_S) == 0, "Flowtab.exe did not end with 0 after Quit")
    counted = t.hour_counter(os.path.join(s.user_dir(), "E2E LAN6.flt"))
    e2e.check(counted == expected["E2E LAN6"],
              "counted upload %d, download %d; this computer's frames hold %d (A and B's %d)"
              % (counted[0], counted[1], sum(own), sum(others)))


if __name__ == "__main__":
    if os.geteuid() != 0:
        e2e.skip("network namespaces need root")
    try:
        make_lan()
    except e2e.TestFailure as failure:
        remove_namespaces()
        e2e.skip("no LAN of network namespaces here: %s" % failure)
    try:
        code = e2e.run_test(e2e.test_name(), body, netns=NS_ME)
    finally:
        remove_namespaces()
    raise SystemExit(code)
