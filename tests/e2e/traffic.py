"""Pieces the traffic-counting end-to-end tests share: classic pcap files with
hand-made Ethernet frames, the running hour's counter of a saved Filter file, and
a guard that keeps a run clear of the hour's change (when the hour turns, the
program closes the hour into the statistics and its counter starts again at 0)."""

import os
import struct
import time

import flowtab_e2e as e2e

FILTER_RECORD_BYTES = 9730
HOUR_COUNTER_AT = 9698
OPTIONS_RECORD_BYTES = 435

ETHERTYPE_IPV4 = 0x0800
ETHERTYPE_ARP = 0x0806
ETHERTYPE_VLAN = 0x8100
ETHERTYPE_IPV6 = 0x86DD
PROTOCOL_ICMP = 1
PROTOCOL_TCP = 6
PROTOCOL_UDP = 17

# Two made-up hardware addresses; the default Filters never look at them.
MAC_A = bytes.fromhex("020000000a01")
MAC_B = bytes.fromhex("020000000b02")


def parse_ipv4(text):
    parts = text.split(".")
    e2e.check(len(parts) == 4 and all(p.isdigit() and int(p) < 256 for p in parts),
              "not an IPv4 address: %r" % text)
    return bytes(int(p) for p in parts)


def _checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def ipv4(source, destination, protocol, transport, options=b""):
    """An IPv4 packet (header with a valid checksum, then transport); options are
    padded to whole 32-bit words."""
    options += b"\0" * (-len(options) % 4)
    header_bytes = 20 + len(options)
    total = header_bytes + len(transport)
    header = struct.pack("!BBHHHBBH4s4s", 0x40 | (header_bytes // 4), 0, total, 0x1234, 0x4000,
                         64, protocol, 0, source, destination) + options
    header = header[:10] + struct.pack("!H", _checksum(header)) + header[12:]
    return header + transport


def udp(source_port, destination_port, payload_bytes):
    payload = bytes(i & 0xFF for i in range(payload_bytes))
    return struct.pack("!HHHH", source_port, destination_port, 8 + payload_bytes, 0) + payload


def tcp(source_port, destination_port, payload_bytes, flags=0x18):
    payload = bytes((i * 7) & 0xFF for i in range(payload_bytes))
    return struct.pack("!HHIIBBHHH", source_port, destination_port, 1000, 2000, 5 << 4, flags,
                       65535, 0, 0) + payload


def icmp_echo(payload_bytes):
    payload = bytes(0x61 + i % 26 for i in range(payload_bytes))
    body = struct.pack("!BBHHH", 8, 0, 0, 0x4242, 1) + payload
    return body[:2] + struct.pack("!H", _checksum(body)) + body[4:]


def ethernet(ethertype, payload, destination=MAC_B, source=MAC_A, pad_to_minimum=True):
    frame = destination + source + struct.pack("!H", ethertype) + payload
    # Frames below the Ethernet minimum go on the wire padded to 60 bytes.
    if pad_to_minimum and len(frame) < 60:
        frame += b"\0" * (60 - len(frame))
    return frame


def write_pcap(path, frames, snap_bytes, offsets_s=None):
    """A classic little-endian microsecond pcap file with Ethernet link type. Each
    frame is kept up to snap_bytes, with its whole length as the original length;
    an item (frame, kept) keeps only kept bytes. Frame i is stamped offsets_s[i]
    seconds after the first second of the file, or i seconds and i ms without them."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, snap_bytes, 1))
        for number, item in enumerate(frames):
            frame, kept = item if isinstance(item, tuple) else (item, len(item))
            kept = min(kept, snap_bytes)
            stamp_us = (round(offsets_s[number] * 1e6) if offsets_s is not None
                        else number * 1000000 + 1000 * number)
            f.write(struct.pack("<IIII", 1700000000 + stamp_us // 1000000, stamp_us % 1000000,
                                kept, len(frame)))
            f.write(frame[:kept])


def hour_counter(path):
    """(upload, download) of the running hour from a saved Filter file."""
    e2e.check(e2e.file_size(path) == FILTER_RECORD_BYTES,
              "%s: %s bytes, not %d" % (path, e2e.file_size(path), FILTER_RECORD_BYTES))
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack_from("<QQ", data, HOUR_COUNTER_AT)


def keep_clear_of_hour_change(needed_s):
    """Waits, when the local clock's hour would turn within needed_s, until it has."""
    now = time.time()
    local = time.localtime(now)
    left = 3600 - (local.tm_min * 60 + local.tm_sec) - (now % 1)
    if left < needed_s:
        time.sleep(left + 2)


def local_addresses(s):
    """This computer's addresses as the program sees them inside Wine."""
    addresses = [l.strip() for l in s.ctl("localaddr").splitlines() if l.strip()]
    e2e.check(addresses, "flowtab_ctl localaddr printed no address")
    return addresses
