#!/usr/bin/env python3
"""A replay counts whatever the settings monitor, and a file that cannot be played
says so. After a first live start the settings monitor the live interfaces only;
Flowtab.exe /replay <file> then still counts the file on its own adapter (an IPv4
packet from this computer and an IPv6 one between two remote hosts, into "LAN" and
"Internet" as their rules take them). A text file given to /replay brings a message
box naming the file and the reason, and the program ends with exit code 5008."""

import os

import flowtab_e2e as e2e
import traffic as t

REPLAY_FILE = r"C:\e2e data\after live.pcap"
TEXT_FILE = r"C:\e2e data\not a capture.txt"
WM_QUERYENDSESSION = 0x11
REMOTE = "203.0.113.7"


def ipv6_udp(source, destination, payload_bytes):
    udp = t.udp(40000, 443, payload_bytes)
    return (bytes([0x60, 0, 0, 0]) + len(udp).to_bytes(2, "big") + bytes([17, 64]) +
            bytes.fromhex(source) + bytes.fromhex(destination) + udp)


def body(s):
    t.keep_clear_of_hour_change(40)
    this = t.local_addresses(s)[0]

    # The first start, live: its settings name the live interfaces.
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    s.close_first_start_dialog()
    s.ctl("quit")
    e2e.check(launch.wait(e2e.STEP_DEADLINE_S) == 0, "the live start did not end with 0 after Quit")
    e2e.check(os.path.exists(os.path.join(s.user_dir(), "Options.dcf")),
              "the live start wrote no Options.dcf")
    # What the live start counted of the machine's own traffic stays in the hour.
    baseline = {name: list(t.hour_counter(os.path.join(s.user_dir(), name + ".flt")))
                for name in ("LAN", "Internet")}

    v4 = t.ethernet(t.ETHERTYPE_IPV4, t.ipv4(t.parse_ipv4(this), t.parse_ipv4(REMOTE),
                                             t.PROTOCOL_UDP, t.udp(40001, 53, 60)))
    v6 = t.ethernet(t.ETHERTYPE_IPV6, ipv6_udp("20010db8000000000000000000000001",
                                               "20010db8000000000000000000000002", 100))
    t.write_pcap(s.unix_path(REPLAY_FILE), [v4, v6], 256)
    v4_length, v6_length = 20 + 8 + 60, 40 + 8 + 100
    # From this computer: LAN's download side, Internet's upload side; the IPv6
    # packet has no local address: both sides of Internet.
    added = {"LAN": [0, v4_length], "Internet": [v4_length + v6_length, v6_length]}
    expected = {name: [baseline[name][i] + added[name][i] for i in range(2)] for name in added}

    launch = s.start_flowtab("/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())

    def counted():
        if s.ctl_call("send", str(WM_QUERYENDSESSION), "0", "0")[0] != 0:
            return False
        return all(list(t.hour_counter(os.path.join(s.user_dir(), name + ".flt"))) == expected[name]
                   for name in ("LAN", "Internet"))
    e2e.wait_until(lambda: counted() or not launch.running(), 30, interval_s=0.25)
    e2e.check(launch.running(), "Flowtab.exe ended by itself: %s" % launch.output())
    s.ctl("quit")
    e2e.check(launch.wait(e2e.STEP_DEADLINE_S) == 0, "the replay did not end with 0 after Quit")
    faults = []
    for name in ("LAN", "Internet"):
        got = list(t.hour_counter(os.path.join(s.user_dir(), name + ".flt")))
        if got != expected[name]:
            faults.append("%s: %s, expected %s" % (name, got, expected[name]))
    e2e.check(not faults, "after a live start the replay counted: %s" % "; ".join(faults))

    # A file that is no capture.
    with open(s.unix_path(TEXT_FILE), "w") as f:
        f.write("This is a note, not a capture.\n")
    launch = s.start_flowtab("/replay", TEXT_FILE)
    code, lines = s.ctl_call("msgbox", "20000", timeout_s=40)
    shot = s.screenshot()
    e2e.check(code == 0, "no message box captioned Flowtab appeared (see %s)" % shot)
    want = ("The capture file %s cannot be played: it is neither a pcap nor a pcapng file."
            % TEXT_FILE)
    e2e.check(lines == [want], "the message box says %r, not %r" % (lines, want))
    s.ctl("press", "1")
    code = launch.wait(e2e.STEP_DEADLINE_S)
    e2e.check(code == 5008, "Flowtab.exe ended with %r, not 5008" % code)


if __name__ == "__main__":
    e2e.main(body)
