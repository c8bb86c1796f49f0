#!/usr/bin/env python3
"""The program's SMTP client (through tests/scripts/smtp_probe.cpp) against a
real server, aiosmtpd on a loopback port, with and without AUTH LOGIN, the
message compared byte for byte as received; and against scripted hostile servers:
a 554 greeting, a multi-line greeting in pieces, one byte per 100 ms, silence past
the reply limit, a 100 kB reply line, a close in the middle of a reply. Nothing
may hang and every outcome is the client's code.

Usage: smtp_client_test.py <smtp_probe>"""

import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

PROBE = sys.argv[1]
FAILURES = []
BODY = "Alert:\tInternet quota\r\n.\r\n..two dots\r\nFilters:\r\nInternet\r\n"


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL " + message, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def probe(server, sender, recipient, timeout_ms=3000, login=None, limit_s=30):
    with tempfile.NamedTemporaryFile("wb", delete=False) as f:
        f.write(BODY.encode("ascii"))
        body_file = f.name
    args = [PROBE, server, sender, recipient, "Flowtab Alert", body_file, str(timeout_ms)]
    if login:
        args += list(login)
    start = time.monotonic()
    try:
        out = subprocess.run(args, capture_output=True, text=True, timeout=limit_s).stdout
    finally:
        os.unlink(body_file)
    codes = dict(item.split("=") for item in out.split())
    return {k: int(v) for k, v in codes.items()}, time.monotonic() - start


class Recorder:
    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append((envelope.mail_from, envelope.rcpt_tos, envelope.original_content))
        return "250 OK"


def real_server(auth):
    recorder = Recorder()
    port = free_port()
    kwargs = {}
    if auth:
        def authenticator(server, session, envelope, mechanism, data):
            ok = mechanism == "LOGIN" and data.login == b"alerts@example.org" and \
                data.password == b"s3cret pass"
            return AuthResult(success=ok)
        kwargs = dict(authenticator=authenticator, auth_require_tls=False, auth_required=True)
    controller = Controller(recorder, hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    return controller, recorder, port


def expected_message(received):
    """The header lines the client must have written, with the Date line as sent."""
    date = re.search(rb"\r\nDate: ([^\r]*)\r\n", received)
    check(date and re.fullmatch(rb"(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|"
                                rb"Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d [+-]\d{4}",
                                date.group(1)), "Date line %r" % (date and date.group(1)))
    return (b"From: ops@example.org\r\nTo: ops@example.org\r\nSubject: Flowtab Alert\r\n"
            b"Date: " + (date.group(1) if date else b"") + b"\r\nX-Mailer: Velkaris Tov SMTP 1.0\r\n"
            b"Reply-To: ops@example.org\r\nMIME-Version: 1.0\r\n"
            b"Content-type: text/plain; charset=US-ASCII\r\n\r\n" + BODY.encode("ascii") +
            # The end mark's own CR LF follows the body's last one: an empty line.
            b"\r\n")


def test_real_server():
    for auth in (False, True):
        controller, recorder, port = real_server(auth)
        try:
            login = ("alerts@example.org", "s3cret pass") if auth else None
            codes, _ = probe("127.0.0.1:%d" % port, "ops@example.org", "ops@example.org",
                             login=login)
            check(codes == {"open": 0, "auth": 0 if auth else -1, "send": 0, "quit": 0},
                  "aiosmtpd (auth %s): %s" % (auth, codes))
            check(len(recorder.messages) == 1, "aiosmtpd got %d messages" % len(recorder.messages))
            if recorder.messages:
                sender, recipients, content = recorder.messages[0]
                check(sender == "ops@example.org" and recipients == ["ops@example.org"],
                      "envelope %s %s" % (sender, recipients))
                # The server has taken the doubled dots off again.
                check(content == expected_message(content), "received %r" % content)
            if auth:
                codes, _ = probe("127.0.0.1:%d" % port, "ops@example.org", "ops@example.org",
                                 login=("alerts@example.org", ""))
                check(codes["auth"] == 117, "an empty password: %s" % codes)
            codes, _ = probe("127.0.0.1:%d" % port, "", "ops@example.org", login=login)
            check(codes["send"] == 51, "no sender: %s" % codes)
        finally:
            controller.stop()


def scripted(script):
    """A one-connection server: script(conn) talks to the client."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    received = []

    def serve():
        try:
            conn, _ = listener.accept()
            with conn:
                script(conn, received)
        except OSError:
            pass
        finally:
            listener.close()
    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    return port, received, thread


def read_line(conn):
    data = b""
    while not data.endswith(b"\r\n"):
        piece = conn.recv(1)
        if not piece:
            break
        data += piece
    return data


def greet_then_answer(greeting_parts, pause=0.0):
    def script(conn, received):
        for part in greeting_parts:
            conn.sendall(part)
            time.sleep(pause)
        received.append(read_line(conn))
        conn.sendall(b"250 hello\r\n")
        while True:
            line = read_line(conn)
            if not line:
                return
            received.append(line)
            if line.startswith(b"QUIT"):
                conn.sendall(b"221 bye\r\n")
                return
            conn.sendall(b"250 ok\r\n")
    return script


def test_hostile_servers():
    def refuse(conn, received):
        conn.sendall(b"554 go away\r\n")
        conn.settimeout(1.0)
        try:
            received.append(conn.recv(100))
        except OSError:
            pass

    def silent(conn, received):
        time.sleep(4)

    def huge_line(conn, received):
        try:
            conn.sendall(b"220 " + b"x" * 100_000 + b"\r\n")
        except OSError:
            pass
        time.sleep(1)

    def close_midway(conn, received):
        conn.sendall(b"220-first line\r\n220-sec")

    def no_ehlo(conn, received):
        conn.sendall(b"220 old server\r\n")
        for _ in range(3):
            line = read_line(conn)
            received.append(line)
            if line.startswith(b"EHLO"):
                conn.sendall(b"502 unknown command\r\n")
            elif line.startswith(b"HELO"):
                conn.sendall(b"250 hello\r\n")
            elif line.startswith(b"QUIT"):
                conn.sendall(b"221 bye\r\n")
                return
            else:
                conn.sendall(b"250 ok\r\n")

    def refuse_password(conn, received):
        conn.sendall(b"220 ready\r\n")
        answers = {b"EHLO": b"250 AUTH LOGIN\r\n", b"AUTH": b"334 VXNlcm5hbWU6\r\n",
                   b"QUIT": b"221 bye\r\n"}
        for step in range(5):
            line = read_line(conn)
            if not line:
                return
            received.append(line)
            if step == 2:
                conn.sendall(b"334 UGFzc3dvcmQ6\r\n")  # after the login
            elif step == 3:
                conn.sendall(b"535 credentials invalid\r\n")  # after the password
            else:
                conn.sendall(answers.get(line[:4], b"250 ok\r\n"))

    cases = [
        ("a refused password", refuse_password,
         lambda c, r: c["auth"] == 116 and len(r) >= 4 and r[2] == b"YWxlcnRzQGV4YW1wbGUub3Jn\r\n",
         "116 after the base64 login line"),
        ("EHLO refused", no_ehlo,
         lambda c, r: c["open"] == 0 and [l[:4] for l in r[:2]] == [b"EHLO", b"HELO"],
         "HELO after a refused EHLO"),
        ("554 greeting", refuse,
         lambda c, r: c["open"] == 102 and not any(l.startswith((b"HELO", b"EHLO")) for l in r),
         "no greeting after a 554"),
        ("multi-line greeting in pieces",
         greet_then_answer([b"220-welco", b"me\r\n220-more\r", b"\n220 ready\r\n"], 0.05),
         lambda c, r: c["open"] == 0 and r and r[0].startswith(b"EHLO "), "one reply of 220"),
        ("one byte per 100 ms", greet_then_answer([bytes([b]) for b in b"220 slow\r\n"], 0.1),
         lambda c, r: c["open"] == 0, "slow but within the limit"),
        ("silence past the limit", silent, lambda c, r: c["open"] == 100, "code 100"),
        ("a 100 kB reply line", huge_line, lambda c, r: c["open"] == 100, "code 100"),
        ("closed in the middle of a reply", close_midway, lambda c, r: c["open"] == 100,
         "code 100"),
    ]
    for name, script, ok, why in cases:
        port, received, thread = scripted(script)
        login = ("alerts@example.org", "wrong") if script is refuse_password else None
        codes, took = probe("127.0.0.1:%d" % port, "a@example.org", "b@example.org",
                            timeout_ms=1500, login=login)
        thread.join(10)
        check(ok(codes, received), "%s: %s, got %s, server saw %s" % (name, why, codes, received))
        check(took < 8, "%s: took %.1f s" % (name, took))


def test_unreachable():
    codes, _ = probe("127.0.0.1:%d" % free_port(), "a@example.org", "b@example.org")
    check(codes["open"] == 5, "nobody listening: %s" % codes)
    codes, _ = probe("no-such-host.invalid", "a@example.org", "b@example.org")
    check(codes["open"] == 4, "unknown host: %s" % codes)
    codes, _ = probe("127.0.0.1:abc", "a@example.org", "b@example.org")
    check(codes["open"] == 4, "a colon without a port number: %s" % codes)


def main():
    test_real_server()
    test_hostile_servers()
    test_unreachable()
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("all SMTP client cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
