#!/usr/bin/env python3
"""The metrics endpoint under load while capture runs: the live-capture test's
traffic over loopback, counted beside tshark, with a bounded burst of concurrent
scrapes (eight clients, each scraping on a connection of its own) going on at the
same time. Every scrape is answered with the whole exposition, no packet that
tshark saw goes uncounted, the capture reports no drop, and the endpoint then
serves exactly the counts tshark saw. The scrape latency itself is the
benchmark's (bench/metrics_scrape)."""

import os
import threading
import time

import flowtab_e2e as e2e
import test_live_capture as live
import test_metrics as metrics

CLIENTS = 8
SCRAPES_PER_CLIENT = 25


def body(s):
    port = metrics.free_port()
    os.makedirs(s.user_dir(), exist_ok=True)
    with open(os.path.join(s.user_dir(), "Metrics.dcf"), "wb") as f:
        f.write(metrics.metrics_settings(port))
    answers, lock, started = [], threading.Lock(), threading.Event()

    def client():
        for _ in range(SCRAPES_PER_CLIENT):
            began = time.monotonic()
            status, text = metrics.scrape(port)
            with lock:
                answers.append((status, text.endswith("\n") and "flowtab_start_time_seconds"
                                in text, time.monotonic() - began))
            started.set()

    def burst():
        # The endpoint is up once capture is: the traffic starts with the first answer.
        clients = [threading.Thread(target=client) for _ in range(CLIENTS)]
        for thread in clients:
            thread.start()
        started.wait(10)
        for thread in clients:
            thread.join()

    def during_traffic():
        runner = threading.Thread(target=burst)
        runner.start()
        started.wait(10)
        # The traffic goes on only while the burst is still running.
        e2e.check(runner.is_alive(), "the burst ended before the traffic began")
        burst_threads.append(runner)

    burst_threads = []

    def before_quit(expected):
        for runner in burst_threads:
            runner.join(60)
        bad = [a for a in answers if a[0] != 200 or not a[1]]
        e2e.check(len(answers) == CLIENTS * SCRAPES_PER_CLIENT and not bad,
                  "%d scrapes, %d not whole: %s" % (len(answers), len(bad), bad[:3]))
        status, text = metrics.scrape(port)
        served = metrics.byte_samples(text)
        for name, (upload, download) in expected.items():
            e2e.check(served.get((name, "upload")) == upload and
                      served.get((name, "download")) == download,
                      "%s served %s, tshark saw %d up and %d down"
                      % (name, {k: v for k, v in served.items() if k[0] == name}, upload,
                         download))
        dropped = [l for l in text.splitlines()
                   if l.startswith("flowtab_interface_dropped_packets_total{")]
        e2e.check(dropped and all(l.endswith(" 0") for l in dropped),
                  "the capture reports drops: %s" % dropped)
        slowest = max(a[2] for a in answers)
        print("metrics load: %d scrapes by %d clients, slowest %.1f ms (through Wine)"
              % (len(answers), CLIENTS, slowest * 1000))

    live.body(s, during_traffic, before_quit)


if __name__ == "__main__":
    reason = live.capture_refused()
    if reason:
        e2e.skip(reason)
    e2e.main(body)
