#!/usr/bin/env python3
"""Capture files that other projects recorded, played through the replay driver and
the packet decoder (tests/scripts/replay_tally.cpp) and compared with what tshark
reads from the same files: per version, source, destination and protocol, the
number of IP packets and the bytes counted (IPv4 total length, IPv6 40 + payload
length), of each packet's outermost IP header.

The files come with Debian's packet-library packages (tools/install-deps.sh):
golang-github-google-gopacket-dev (an IPv6 exchange over a BSD loopback, Ethernet
captures, the pcapng test suite in both byte orders with several interfaces and
link types in one file) and python3-dpkt (PPPoE with L2TP-tunnelled IPv6, ICMP
errors quoting the packet they answer).

Usage: real_captures_test.py <replay_tally>"""

import glob
import ipaddress
import subprocess
import sys
from collections import Counter

SOURCES = [
    "/usr/share/gocode/src/github.com/google/gopacket/**/*.pcap",
    "/usr/share/gocode/src/github.com/google/gopacket/**/*.pcapng",
    "/usr/share/doc/python3-dpkt/examples/data/*.pcap",
]
# The upper layers tshark names after IPv6 extension headers, by protocol number.
UPPER_LAYERS = {"tcp": 6, "udp": 17, "icmpv6": 58, "esp": 50, "ah": 51}
FIELDS = ["frame.protocols", "ip.src", "ip.dst", "ip.proto", "ip.len",
          "ipv6.src", "ipv6.dst", "ipv6.nxt", "ipv6.plen"]


def tshark_packets(path):
    """Counter of (version, source, destination, protocol) -> (packets, bytes) for
    the outermost IP header of each frame, as tshark decodes it, up to where it
    stops reading (a record cut short, a section it does not know); None when it
    reads none of the file."""
    command = ["tshark", "-n", "-r", path, "-T", "fields", "-E", "separator=\t",
               "-E", "occurrence=f"]
    for field in FIELDS:
        command += ["-e", field]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0 and not result.stdout:
        return None
    counts = Counter()
    for line in result.stdout.splitlines():
        values = line.split("\t") + [""] * len(FIELDS)
        protocols = values[0].split(":")
        outer = next((p for p in protocols if p in ("ip", "ipv6")), None)
        if outer == "ip":
            key = (4, values[1], values[2], int(values[3]))
            length = int(values[4])
        elif outer == "ipv6":
            # The protocol the extension headers lead to: the first layer after
            # the IPv6 header that is not one of its extension headers.
            after = protocols[protocols.index("ipv6") + 1:]
            upper = next((p for p in after if not p.startswith("ipv6.")), None)
            if upper is not None and any(p.startswith("ipv6.") for p in after):
                if upper not in UPPER_LAYERS:
                    raise AssertionError("%s: no protocol number known for %s" % (path, upper))
                protocol = UPPER_LAYERS[upper]
            else:
                protocol = int(values[7])
            key = (6, values[5], values[6], protocol)
            length = 40 + int(values[8])
        else:
            continue
        counts[key] = add(counts.get(key), length)
    return counts


def tally_packets(tally, path):
    """The same Counter from the replay driver and decoder, or None when the file
    cannot be played (with the reason)."""
    result = subprocess.run([tally, path], capture_output=True, text=True)
    if result.returncode == 2:
        return None, result.stderr.strip()
    if result.returncode != 0:
        raise AssertionError("replay_tally ended with %d on %s: %s"
                             % (result.returncode, path, result.stderr))
    counts = Counter()
    for line in result.stdout.splitlines():
        version, source, destination, protocol, length = line.split()
        text = lambda hex_bytes: str(ipaddress.ip_address(bytes.fromhex(hex_bytes)))
        key = (int(version), text(source), text(destination), int(protocol))
        counts[key] = add(counts.get(key), int(length))
    return counts, ""


def add(entry, length):
    packets, total = entry or (0, 0)
    return (packets + 1, total + length)


def main():
    tally = sys.argv[1]
    files = sorted({f for pattern in SOURCES for f in glob.glob(pattern, recursive=True)})
    if not files:
        print("no capture files of the packet-library packages (tools/install-deps.sh)")
        return 1
    passed = failed = 0
    ipv6_bytes = 0
    for path in files:
        expected = tshark_packets(path)
        seen, reason = tally_packets(tally, path)
        if expected is None:
            verdict = ("ok (unreadable to tshark and not played: %s)" % reason if seen is None
                       else "FAIL: played, but tshark cannot read it")
        elif seen is None and not expected:
            verdict = "ok (no IP packets; not played: %s)" % reason
        elif seen is None:
            verdict = "FAIL: not played (%s), tshark has %d IP packets" % (
                reason, sum(p for p, _ in expected.values()))
        elif seen == expected:
            packets = sum(p for p, _ in seen.values())
            total = sum(b for _, b in seen.values())
            v6 = sum(b for k, (_, b) in seen.items() if k[0] == 6)
            ipv6_bytes += v6
            verdict = "ok (%d IP packets, %d bytes, %d of them IPv6)" % (packets, total, v6)
        else:
            lines = ["FAIL: differs from tshark"]
            for key in sorted(set(expected) | set(seen), key=str):
                if expected.get(key) != seen.get(key):
                    lines.append("    %s: tshark %s, replayed %s" % (key, expected.get(key),
                                                                    seen.get(key)))
            verdict = "\n".join(lines)
        ok = verdict.startswith("ok")
        passed += ok
        failed += not ok
        print("%s: %s" % (path, verdict))
    # The comparison is about IPv6 first of all: the files must have had some.
    if ipv6_bytes == 0:
        print("FAIL: no IPv6 packet among the files")
        failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
