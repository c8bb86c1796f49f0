#!/usr/bin/env python3
"""The metrics endpoint scraped by a real Prometheus: three installed Flowtabs in
three prefixes, each replaying a capture of its own and serving on a port of its
own (two for this computer only, one for the network with an access token).
Prometheus, started here on loopback with a data folder of its own, scrapes all
three; a PromQL query over its HTTP API then gives, per instance, Filter and
direction, exactly the bytes that instance's replay holds.

Beside it: a request without the token, or with a wrong one, gets 401 and an
empty body; from a network namespace made here, the network endpoint answers on
this computer's address while the "this computer only" one refuses the
connection; and Quit ends the endpoint with the program."""

import json
import os
import secrets
import shutil
import socket
import struct
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request

import flowtab_e2e as e2e
import traffic as t

REPLAY_FILE = r"C:\e2e data\metrics.pcap"
SNAP_BYTES = 256
REMOTE = "203.0.113.9"
INSTANCES = 3
NETWORK_INSTANCE = 2
PROMETHEUS = "/usr/bin/prometheus"
METRICS_SETTINGS_BYTES = 512
TOKEN_OFFSET = 4
PROTECTED_MARKER = b"\x01P1:"
PROMTOOL = "/usr/bin/promtool"
# The first instance's only Filter, in place of the default ones: a name that is
# not ASCII, which the exposition carries as UTF-8. With every address and UDP, it
# counts each datagram as upload and as download.
ODD_FILTER = "B\u00fcro 100%"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def metrics_settings(port):
    """A served "this computer only" endpoint: no token, so Python can write it."""
    image = bytes([1, 0]) + struct.pack("<H", port)
    return image + bytes(METRICS_SETTINGS_BYTES - len(image))


def write_network_settings(s, port, token):
    """A network endpoint: the token protected as the Options page stores it, which
    only a program in the prefix can do."""
    path = os.path.join(s.user_dir(), "Metrics.dcf")
    s.ctl("metrics", r"C:\ProgramData\Flowtab" + "\\" + s.user + r"\Metrics.dcf", str(port),
          "network", token)
    with open(path, "rb") as f:
        image = f.read()
    e2e.check(len(image) == METRICS_SETTINGS_BYTES and image[:4] == bytes([1, 1]) +
              struct.pack("<H", port) and image[TOKEN_OFFSET:TOKEN_OFFSET + 4] == PROTECTED_MARKER
              and token.encode() not in image, "Metrics.dcf holds %r" % image)
    return path


def replay_frames(this, number):
    """Frames and the bytes each default Filter counts of them, distinct per instance:
    to this computer is LAN's upload and Internet's download, from it the reverse."""
    me, remote = t.parse_ipv4(this), t.parse_ipv4(REMOTE)
    frames, to_me, from_me = [], 0, 0
    for k in range(4 + 3 * number):
        inbound = t.ipv4(remote, me, t.PROTOCOL_UDP, t.udp(53, 40000 + k, 100 + 37 * k + number))
        outbound = t.ipv4(me, remote, t.PROTOCOL_UDP, t.udp(40000 + k, 53, 20 + 11 * k))
        for packet in (inbound, outbound):
            frames.append(t.ethernet(t.ETHERTYPE_IPV4, packet))
        to_me += len(inbound)
        from_me += len(outbound)
    expected = {("LAN", "upload"): to_me, ("LAN", "download"): from_me,
                ("Internet", "upload"): from_me, ("Internet", "download"): to_me}
    return frames, expected


def scrape(port, token=None, host="127.0.0.1"):
    """(status, body) of GET /metrics."""
    request = urllib.request.Request("http://%s:%d/metrics" % (host, port))
    if token is not None:
        request.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(request, timeout=5) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()
    except OSError as error:
        return None, str(error)


def byte_samples(text):
    """{(filter, direction): value} of flowtab_filter_bytes_total in an exposition."""
    found = {}
    for line in text.splitlines():
        if not line.startswith("flowtab_filter_bytes_total{"):
            continue
        labels, value = line[len("flowtab_filter_bytes_total{"):].rsplit("} ", 1)
        pairs = dict(part.split("=", 1) for part in labels.split(","))
        found[(pairs["filter"].strip('"'), pairs["direction"].strip('"'))] = int(value)
    return found


def query(api_port, promql):
    url = "http://127.0.0.1:%d/api/v1/query?%s" % (api_port,
                                                   urllib.parse.urlencode({"query": promql}))
    try:
        with urllib.request.urlopen(url, timeout=5) as answer:
            reply = json.load(answer)
    except OSError:
        return None
    return reply["data"]["result"] if reply.get("status") == "success" else None


class Namespace:
    """A network namespace joined to this one by a veth pair; None when the system
    does not allow one."""

    def __init__(self):
        tag = "%d" % (os.getpid() % 100000)
        self.name, self.outer, self.inner = "ftm" + tag, "ftmo" + tag, "ftmi" + tag
        octet = os.getpid() % 200 + 20
        self.outer_address, self.inner_address = "10.217.%d.1" % octet, "10.217.%d.2" % octet
        self.made = False

    def create(self):
        steps = [["ip", "netns", "add", self.name],
                 ["ip", "link", "add", self.outer, "type", "veth", "peer", "name", self.inner],
                 ["ip", "link", "set", self.inner, "netns", self.name],
                 ["ip", "addr", "add", self.outer_address + "/30", "dev", self.outer],
                 ["ip", "link", "set", self.outer, "up"],
                 ["ip", "netns", "exec", self.name, "ip", "addr", "add",
                  self.inner_address + "/30", "dev", self.inner],
                 ["ip", "netns", "exec", self.name, "ip", "link", "set", self.inner, "up"]]
        for step in steps:
            done = subprocess.run(step, capture_output=True, text=True)
            self.made = True
            e2e.check(done.returncode == 0, "%s: %s" % (" ".join(step), done.stderr.strip()))

    def connect(self, port):
        """What a connection from inside the namespace to the outer address meets:
        "refused", or the status line of an answer to a GET without a token."""
        script = ("import socket,sys\n"
                  "try:\n"
                  " c=socket.create_connection((sys.argv[1],int(sys.argv[2])),5)\n"
                  "except ConnectionRefusedError:\n"
                  " print('refused');sys.exit(0)\n"
                  "c.sendall(b'GET /metrics HTTP/1.1\\r\\nHost: x\\r\\nConnection: close\\r\\n\\r\\n')\n"
                  "print(c.recv(200).split(b'\\r\\n')[0].decode())\n")
        done = subprocess.run(["ip", "netns", "exec", self.name, "python3", "-c", script,
                               self.outer_address, str(port)], capture_output=True, text=True,
                              timeout=20)
        return done.stdout.strip() or done.stderr.strip()

    def remove(self):
        if self.made:
            subprocess.run(["ip", "link", "del", self.outer], capture_output=True)
            subprocess.run(["ip", "netns", "del", self.name], capture_output=True)


def body(first):
    e2e.check(os.access(PROMETHEUS, os.X_OK), "%s is missing (Debian package prometheus)"
              % PROMETHEUS)
    t.keep_clear_of_hour_change(100)
    sessions = [first]
    namespace = Namespace()
    prometheus = None
    passed = False
    try:
        for number in range(1, INSTANCES):
            extra = e2e.Session("%s_%d" % (first.name, number))
            sessions.append(extra)
            extra.start()
        token = secrets.token_urlsafe(32)
        ports, expected, launches, frame_counts = [], [], [], []
        for number, s in enumerate(sessions):
            this = t.local_addresses(s)[0]
            frames, counts = replay_frames(this, number)
            t.write_pcap(s.unix_path(REPLAY_FILE), frames, SNAP_BYTES)
            os.makedirs(s.user_dir(), exist_ok=True)
            if number == 0:
                data_dir = r"C:\ProgramData\Flowtab" + "\\" + s.user
                s.ctl("filter", data_dir + "\\" + ODD_FILTER + ".flt", ODD_FILTER, "protocol",
                      "17")
            port = free_port()
            if number == NETWORK_INSTANCE:
                network_settings = write_network_settings(s, port, token)
            else:
                with open(os.path.join(s.user_dir(), "Metrics.dcf"), "wb") as f:
                    f.write(metrics_settings(port))
            if number == 0:
                every = counts[("LAN", "upload")] + counts[("LAN", "download")]
                counts = {(ODD_FILTER, "upload"): every, (ODD_FILTER, "download"): every}
            ports.append(port)
            expected.append(counts)
            frame_counts.append(len(frames))
            launches.append(s.start_flowtab("/replay", REPLAY_FILE))
        for s, launch in zip(sessions, launches):
            e2e.check(s.main_window() is not None, "%s: no main window: %s"
                      % (s.name, launch.output()))

        # Each endpoint shows its replay counted whole, before Prometheus looks.
        for number, port in enumerate(ports):
            key = token if number == NETWORK_INSTANCE else None
            e2e.check(e2e.wait_until(lambda: byte_samples(scrape(port, key)[1]) ==
                                     expected[number], 30, 0.5),
                      "instance %d serves %s, not %s" % (number, scrape(port, key),
                                                         expected[number]))
            status, text = scrape(port, key)
            e2e.check("flowtab_interface_packets_total{" in text and
                      text.count("flowtab_interface_monitored{") == 1,
                      "instance %d: no monitored interface in %s" % (number, text))
            # The program's own output, read by the format's own checker.
            checked = subprocess.run([PROMTOOL, "check", "metrics"], input=text.encode(),
                                     capture_output=True)
            e2e.check(checked.returncode == 0, "promtool on instance %d: %s"
                      % (number, (checked.stdout + checked.stderr).decode(errors="replace")))
            if number == 0:
                odd = 'flowtab_filter_bytes_total{filter="%s",direction="upload"}' % ODD_FILTER
                e2e.check(odd in text, "no %s in %s" % (odd, text))
            packets = [int(l.rsplit(" ", 1)[1]) for l in text.splitlines()
                       if l.startswith("flowtab_interface_packets_total{")]
            e2e.check(packets == [frame_counts[number]], "instance %d read %s packets, not %d"
                      % (number, packets, frame_counts[number]))

        # Without the token, or with another, the network endpoint tells nothing.
        network_port = ports[NETWORK_INSTANCE]
        for key in (None, "x" + token[1:], token + "x"):
            status, text = scrape(network_port, key)
            e2e.check(status == 401 and text == "", "token %r: %s %r" % (key, status, text))

        # Prometheus on loopback with its own data folder, scraping every second.
        data = os.path.join(first.dir, "prometheus")
        os.makedirs(data, exist_ok=True)
        api_port = free_port()
        jobs = {"job_name": "flowtab", "scrape_interval": "1s", "scrape_timeout": "1s",
                "static_configs": [{"targets": ["127.0.0.1:%d" % p for number, p in
                                                enumerate(ports) if number != NETWORK_INSTANCE]}]}
        secured = {"job_name": "flowtab_network", "scrape_interval": "1s", "scrape_timeout": "1s",
                   "authorization": {"type": "Bearer", "credentials": token},
                   "static_configs": [{"targets": ["127.0.0.1:%d" % network_port]}]}
        config = os.path.join(first.dir, "prometheus.yml")
        with open(config, "w") as f:
            # JSON is YAML too.
            json.dump({"global": {"scrape_interval": "1s"}, "scrape_configs": [jobs, secured]}, f)
        log = open(os.path.join(first.dir, "prometheus.log"), "wb")
        prometheus = subprocess.Popen(
            [PROMETHEUS, "--config.file=" + config, "--storage.tsdb.path=" + data,
             "--web.listen-address=127.0.0.1:%d" % api_port, "--log.level=warn"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, cwd=first.dir)
        log.close()

        want = {}
        for number, port in enumerate(ports):
            for (name, direction), value in expected[number].items():
                want[("127.0.0.1:%d" % port, name, direction)] = value

        def stored():
            result = query(api_port, "flowtab_filter_bytes_total")
            if result is None:
                return None
            return {(r["metric"]["instance"], r["metric"]["filter"], r["metric"]["direction"]):
                    int(r["value"][1]) for r in result}
        e2e.check(e2e.wait_until(lambda: stored() == want, 40, 0.5),
                  "Prometheus holds %s, not %s" % (stored(), want))
        # Every target up, and a rate over them that the README's example uses.
        up = query(api_port, "up")
        e2e.check(up is not None and len(up) == INSTANCES and
                  all(r["value"][1] == "1" for r in up), "targets not all up: %s" % up)
        summed = query(api_port, 'sum by (instance) (flowtab_filter_bytes_total{filter="LAN"})')
        e2e.check(summed is not None and len(summed) == INSTANCES - 1,
                  "sum by instance gave %s" % summed)

        # From another network: the network endpoint answers (and wants its token),
        # the loopback one is not there at all.
        namespace.create()
        reached = namespace.connect(network_port)
        e2e.check(reached.startswith("HTTP/1.1 401"), "network endpoint from the namespace: %s"
                  % reached)
        for number in range(INSTANCES):
            if number == NETWORK_INSTANCE:
                continue
            reached = namespace.connect(ports[number])
            e2e.check(reached == "refused", "loopback endpoint %d from the namespace: %s"
                      % (number, reached))
            e2e.check(scrape(ports[number])[0] == 200, "loopback endpoint %d stopped answering"
                      % number)
        first.screenshot()

        # Quit ends the endpoint with the program.
        for s, launch in zip(sessions, launches):
            s.ctl("quit")
        for number, (s, launch) in enumerate(zip(sessions, launches)):
            code = launch.wait(e2e.STEP_DEADLINE_S)
            e2e.check(code == 0, "instance %d ended with %s after Quit" % (number, code))
            status, text = scrape(ports[number], token)
            e2e.check(status is None, "instance %d still answers after Quit: %s"
                      % (number, status))

        # A token this prefix cannot turn back (here: the blob cut short by two
        # base64 groups) keeps the network endpoint closed; the program runs on.
        with open(network_settings, "r+b") as f:
            image = bytearray(f.read())
            end = image.index(0, TOKEN_OFFSET)
            image[end - 8:end] = bytes(8)
            f.seek(0)
            f.write(image)
        damaged = sessions[NETWORK_INSTANCE]
        launch = damaged.start_flowtab()
        e2e.check(damaged.main_window() is not None, "no main window with a damaged token: %s"
                  % launch.output())
        # An answered message means the loop runs, so the endpoint's start is over.
        damaged.ctl("send", "0", "0", "0")
        status, text = scrape(network_port, token)
        e2e.check(status is None, "served with a damaged token: %s %r" % (status, text))
        damaged.ctl("quit")
        e2e.check(launch.wait(20) == 0, "the program with a damaged token did not quit cleanly")
        passed = True
    finally:
        namespace.remove()
        if prometheus is not None:
            prometheus.terminate()
            try:
                prometheus.wait(10)
            except subprocess.TimeoutExpired:
                prometheus.kill()
                prometheus.wait()
        for s in sessions[1:]:
            s.close()
            if passed:
                # As for the first session: the logs stay, the 700 MB prefix goes.
                shutil.rmtree(s.prefix, ignore_errors=True)


if __name__ == "__main__":
    e2e.main(body)
