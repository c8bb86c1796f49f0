#!/usr/bin/env python3
"""A recorded capture played at its pace: Flowtab.exe /paced /replay <file> counts
each packet as long after the first as the file says, never sooner.

Three datagrams to this computer (counted as "LAN" upload) lie 4 s apart in the
file. The test asks the program to save again and again and reads the running
hour's count each time. A packet that follows another by g seconds cannot be in a
save that ended less than g seconds after the start of the last save still without
that other one (or after the launch, when no save was that early)."""

import os
import time

import flowtab_e2e as e2e
import traffic as t

REPLAY_FILE = r"C:\e2e data\paced capture.pcap"
SNAP_BYTES = 256
WM_QUERYENDSESSION = 0x11
REMOTE = "203.0.113.7"
OFFSETS_S = [0.0, 4.0, 8.0]
# IPv4 total lengths, all sums of them distinct: a count tells which arrived.
LENGTHS = [100, 200, 400]
LIMIT_S = 40


def body(s):
    t.keep_clear_of_hour_change(LIMIT_S + 20)
    this = t.local_addresses(s)[0]
    me, remote = t.parse_ipv4(this), t.parse_ipv4(REMOTE)
    frames = [t.ethernet(t.ETHERTYPE_IPV4,
                         t.ipv4(remote, me, t.PROTOCOL_UDP, t.udp(53, 40001, length - 28)))
              for length in LENGTHS]
    t.write_pcap(s.unix_path(REPLAY_FILE), frames, SNAP_BYTES, OFFSETS_S)
    sums = [sum(LENGTHS[:n]) for n in range(len(LENGTHS) + 1)]
    lan = os.path.join(s.user_dir(), "LAN.flt")

    launched = time.monotonic()
    # The switch before /replay: it counts wherever it stands.
    launch = s.start_flowtab("/paced", "/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    saves = []  # (started, ended, packets counted)
    while time.monotonic() - launched < LIMIT_S and launch.running():
        started = time.monotonic()
        # Answered only once everything is saved; not yet while the program starts.
        if s.ctl_call("send", str(WM_QUERYENDSESSION), "0", "0")[0] == 0:
            upload = t.hour_counter(lan)[0]
            ended = time.monotonic()
            e2e.check(upload in sums, "LAN upload %d is no run of the packets in file order "
                      "(%s)" % (upload, sums))
            saves.append((started, ended, sums.index(upload)))
            if upload == sums[-1]:
                break
        time.sleep(0.25)
    e2e.check(launch.running(), "Flowtab.exe ended by itself: %s" % launch.output())
    s.ctl("quit")
    e2e.check(launch.wait(15) is not None, "Flowtab.exe still runs 15 s after Quit")

    e2e.check(saves and saves[-1][2] == len(LENGTHS),
              "not every packet was counted within %d s: %s" % (LIMIT_S, saves))
    for i in range(1, len(LENGTHS)):
        gap = OFFSETS_S[i] - OFFSETS_S[i - 1]
        without_previous = [started for started, ended, n in saves if n < i]
        base = max(without_previous) if without_previous else launched
        first_with = min(ended for started, ended, n in saves if n > i)
        e2e.check(first_with > base + gap,
                  "packet %d, %.1f s after packet %d, was counted by %.2f s, only %.2f s after "
                  "packet %d could have been (saves: %s)"
                  % (i + 1, gap, i, first_with - launched, first_with - base, i,
                     [(round(a - launched, 2), round(b - launched, 2), n) for a, b, n in saves]))


if __name__ == "__main__":
    e2e.main(body)
