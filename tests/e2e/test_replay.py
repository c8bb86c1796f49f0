#!/usr/bin/env python3
"""Counting a recorded capture: Flowtab.exe /replay <file> plays a pcap file the
test writes, and at Quit the default Filters "LAN" and "Internet" hold exactly the
IP lengths of the packets their rules take (IPv4, IPv6, a VLAN-tagged frame), each
in the right half.

With no settings yet, the local network is this computer's first address with the
mask 255.255.255.255, so "LAN" (source all, destination the local network) counts
a packet to this computer as upload and one from it as download, and "Internet"
(source all, destination all but the local network) the other way round; a packet
between two remote hosts is both halves of "Internet"."""

import os

import flowtab_e2e as e2e
import traffic as t

REPLAY_FILE = r"C:\e2e data\replay capture.pcap"
SNAP_BYTES = 256
WM_QUERYENDSESSION = 0x11
REMOTE_1 = "203.0.113.7"
REMOTE_2 = "198.51.100.20"


def packets(this):
    """(what, frame or (frame, kept bytes), LAN halves, Internet halves, why).
    Halves: "up", "down", "both" or "" for nothing."""
    me, r1, r2 = t.parse_ipv4(this), t.parse_ipv4(REMOTE_1), t.parse_ipv4(REMOTE_2)
    v4 = lambda packet: t.ethernet(t.ETHERTYPE_IPV4, packet)
    lan_cut = t.ipv4(r2, me, t.PROTOCOL_UDP, t.udp(5004, 40010, 1372))
    wan_cut = t.ipv4(r1, r2, t.PROTOCOL_TCP, t.tcp(443, 50000, 1200))
    short_header = t.ipv4(r1, me, t.PROTOCOL_UDP, t.udp(53, 40001, 472))
    ipv6 = (bytes([0x60, 0, 0, 0]) + (16).to_bytes(2, "big") + bytes([17, 64]) +
            bytes.fromhex("fe80000000000000000000000000000a") +
            bytes.fromhex("ff020000000000000000000000000001") + t.udp(546, 547, 8))
    arp = (bytes.fromhex("0001080006040001") + t.MAC_A + me + bytes(6) + r1)
    return [
        ("UDP this -> remote", v4(t.ipv4(me, r1, t.PROTOCOL_UDP, t.udp(40001, 53, 40))),
         "down", "up", "from this computer: LAN's destination side sends, Internet's source side"),
        ("UDP remote -> this", v4(t.ipv4(r1, me, t.PROTOCOL_UDP, t.udp(53, 40001, 300))),
         "up", "down", "to this computer: the other way round"),
        ("TCP this -> remote, IP options", v4(t.ipv4(me, r1, t.PROTOCOL_TCP, t.tcp(40002, 443, 100),
                                                     options=b"\x01\x01\x01\x00")),
         "down", "up", "the 24-byte header is part of the total length"),
        ("TCP ACK remote -> this, padded frame", v4(t.ipv4(r1, me, t.PROTOCOL_TCP,
                                                           t.tcp(443, 40002, 0, flags=0x10))),
         "up", "down", "40 bytes counted, not the 46 the padded frame carries"),
        ("ICMP remote -> remote", v4(t.ipv4(r2, r1, t.PROTOCOL_ICMP, t.icmp_echo(56))),
         "", "both", "neither address is local: outside LAN, both sides of Internet"),
        ("UDP this -> this", v4(t.ipv4(me, me, t.PROTOCOL_UDP, t.udp(40003, 40004, 10))),
         "both", "", "both addresses local: both sides of LAN, excluded from Internet"),
        ("UDP remote -> this, cut at the snap length", (v4(lan_cut), SNAP_BYTES),
         "up", "down", "counted at its whole total length, 1400"),
        ("TCP remote -> remote, cut at the snap length", (v4(wan_cut), SNAP_BYTES),
         "", "both", "counted at its whole total length, 1240"),
        ("ARP request", t.ethernet(t.ETHERTYPE_ARP, arp), "", "", "not IPv4"),
        ("IPv6 UDP link-local -> multicast", t.ethernet(t.ETHERTYPE_IPV6, ipv6), "both", "",
         "both addresses are in the IPv6 local network: both sides of LAN, not Internet"),
        ("VLAN-tagged IPv4 UDP this -> remote",
         t.ethernet(t.ETHERTYPE_VLAN, b"\x00\x05\x08\x00" +
                    t.ipv4(me, r1, t.PROTOCOL_UDP, t.udp(40005, 53, 20))),
         "down", "up", "the tag is skipped: as the untagged packet from this computer"),
        ("IPv4 cut inside its header", (v4(short_header), 14 + 10), "", "", "no total length to read"),
    ]


def ip_length(frame):
    """The IP packet's length as counted: IPv4's total length, or IPv6's 40 bytes
    and payload length, after a VLAN tag where there is one."""
    at = 18 if frame[12:14] == b"\x81\x00" else 14
    if frame[at - 2:at] == b"\x86\xdd":
        return 40 + int.from_bytes(frame[at + 4:at + 6], "big")
    return int.from_bytes(frame[at + 2:at + 4], "big")


def expected_counts(rows):
    """{filter: [upload, download]} from the rows' IP lengths."""
    totals = {"LAN": [0, 0], "Internet": [0, 0]}
    for what, item, lan, internet, why in rows:
        frame = item[0] if isinstance(item, tuple) else item
        length = ip_length(frame)
        for name, halves in (("LAN", lan), ("Internet", internet)):
            if halves in ("up", "both"):
                totals[name][0] += length
            if halves in ("down", "both"):
                totals[name][1] += length
    return totals


def body(s):
    t.keep_clear_of_hour_change(40)
    addresses = t.local_addresses(s)
    this = addresses[0]
    for remote in (REMOTE_1, REMOTE_2):
        e2e.check(remote not in addresses, "%s is one of this computer's addresses %s"
                  % (remote, addresses))
    rows = packets(this)
    t.write_pcap(s.unix_path(REPLAY_FILE), [row[1] for row in rows], SNAP_BYTES)
    expected = expected_counts(rows)

    launch = s.start_flowtab("/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    # The replay adapter hands its packets out at once when capture starts, right
    # after the main window. Asked whether the session may end, the program saves
    # everything and only then answers: once the saved counts are complete, Quit.
    def counted():
        # Not answered yet while the program is still starting: ask again.
        if s.ctl_call("send", str(WM_QUERYENDSESSION), "0", "0")[0] != 0:
            return False
        return all(list(t.hour_counter(os.path.join(s.user_dir(), name + ".flt"))) == expected[name]
                   for name in ("LAN", "Internet"))
    e2e.wait_until(lambda: counted() or not launch.running(), 30, interval_s=0.25)
    e2e.check(launch.running(), "Flowtab.exe ended by itself: %s" % launch.output())
    s.screenshot()
    s.ctl("quit")
    code = launch.wait(15)
    e2e.check(code is not None, "Flowtab.exe still runs 15 s after Quit")
    e2e.check(code == 0, "Flowtab.exe ended with %d after Quit, not 0" % code)

    # The first start took the same address as the local network.
    with open(os.path.join(s.user_dir(), "Options.dcf"), "rb") as f:
        options = f.read()
    e2e.check(len(options) == t.OPTIONS_RECORD_BYTES
              and options[154:162] == t.parse_ipv4(this) + b"\xff" * 4,
              "Options.dcf's local network is %s mask %s, not %s mask 255.255.255.255"
              % (".".join(map(str, options[154:158])), ".".join(map(str, options[158:162])), this))

    faults = []
    for name in ("LAN", "Internet"):
        counted = list(t.hour_counter(os.path.join(s.user_dir(), name + ".flt")))
        if counted != expected[name]:
            faults.append("%s: upload %d, download %d; expected %d and %d"
                          % (name, counted[0], counted[1], expected[name][0], expected[name][1]))
    e2e.check(not faults, "this computer %s; %s" % (this, "; ".join(faults)))


if __name__ == "__main__":
    e2e.main(body)
