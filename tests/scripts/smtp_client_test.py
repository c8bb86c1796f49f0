#!/usr/bin/env python3
"""The program's SMTP client (through tests/scripts/smtp_probe.cpp) against a
real server, aiosmtpd on a loopback port, with and without AUTH LOGIN, the
message compared byte for byte as received; and against scripted hostile servers:
a 554 greeting, a multi-line greeting in pieces, one byte per 100 ms, silence past
the reply limit, a 100 kB reply line, a close in the middle of a reply. Then TLS:
aiosmtpd with STARTTLS and from the first byte, with certificates of a test
authority (trusted through SSL_CERT_FILE, or through the prefix's root store when
the probe is a Windows one run by a launcher), a certificate for another name or
from another authority, a refused STARTTLS and a stalled handshake. Nothing may
hang and every outcome is the client's code.

Mail injection: CR LF in the subject, the recipient or the sender never becomes
a command or a header of its own (aiosmtpd counts the commands it was given).
A server that trickles one byte a second is given up at the whole mail's
deadline. The password goes only over TLS or to this computer: in a network
namespace of the test's own, a server at an address that is not a loopback one
and offers no TLS gets no AUTH, while a mail without a login still goes.

Usage: smtp_client_test.py [--tls-only] <smtp_probe> [launcher...]"""

import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_ca import TestCa  # noqa: E402

ARGS = sys.argv[1:]
TLS_ONLY = bool(ARGS) and ARGS[0] == "--tls-only"
if TLS_ONLY:
    ARGS = ARGS[1:]
# Run again inside a network namespace of its own, for the password rule.
NO_ENCRYPTION_ONLY = bool(ARGS) and ARGS[0] == "--no-encryption"
if NO_ENCRYPTION_ONLY:
    ARGS = ARGS[1:]
# An address of the namespace's that is not a loopback one (127.0.0.0/8).
OTHER_ADDRESS = "10.231.0.1"
PROBE = ARGS[0]
# A Windows probe runs through a launcher (Wine), given after it.
LAUNCHER = ARGS[1:]
EXTRA_ENV = {}
FAILURES = []
BODY = "Alert:\tInternet quota\r\n.\r\n..two dots\r\nFilters:\r\nInternet\r\n"


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL " + message, flush=True)


def free_port(host="127.0.0.1"):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def probe(server, sender, recipient, timeout_ms=3000, login=None, limit_s=30, env=None,
          subject="Flowtab Alert"):
    with tempfile.NamedTemporaryFile("wb", delete=False) as f:
        f.write(BODY.encode("ascii"))
        body_file = f.name
    args = LAUNCHER + [PROBE, server, sender, recipient, subject, body_file, str(timeout_ms)]
    if login:
        args += list(login)
    start = time.monotonic()
    try:
        out = subprocess.run(args, capture_output=True, text=True, timeout=limit_s,
                             env=dict(os.environ, **EXTRA_ENV, **(env or {}))).stdout
    finally:
        os.unlink(body_file)
    codes = dict(item.split("=") for item in out.split())
    return {k: int(v) for k, v in codes.items()}, time.monotonic() - start


class Recorder:
    def __init__(self):
        self.messages = []
        self.commands = []  # MAIL and RCPT, with their addresses

    async def handle_MAIL(self, server, session, envelope, address, options):
        self.commands.append(("MAIL", address))
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        self.commands.append(("RCPT", address))
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.messages.append((envelope.mail_from, envelope.rcpt_tos, envelope.original_content))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, data):
    ok = mechanism == "LOGIN" and data.login == b"alerts@example.org" and \
        data.password == b"s3cret pass"
    return AuthResult(success=ok)


def real_server(auth, port=None, host="127.0.0.1", **tls):
    """aiosmtpd on loopback (or host); tls: tls_context= (STARTTLS, required,
    AUTH only after it) or ssl_context= (TLS from the first byte)."""
    recorder = Recorder()
    port = port or free_port(host)
    kwargs = dict(tls)
    if auth:
        kwargs.update(authenticator=authenticator, auth_required=True,
                      auth_require_tls="tls_context" in tls)
    if "tls_context" in tls:
        kwargs["require_starttls"] = True
    controller = Controller(recorder, hostname=host, port=port, **kwargs)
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
            check(codes == {"open": 0, "auth": 0 if auth else -1, "send": 0, "quit": 0,
                             "tls": 0},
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


def scripted(script, host="127.0.0.1"):
    """A one-connection server: script(conn) talks to the client."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((host, 0))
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
    for server in ("127.0.0.1:abc", "127.0.0.1:70000", ":25"):
        codes, _ = probe(server, "a@example.org", "b@example.org")
        check(codes["open"] == 3, "%r is no host:port: %s" % (server, codes))


def server_context(cert):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(*cert)
    return context


def test_tls(directory):
    ca = TestCa(directory)
    good = ca.server("good", dns=["localhost"], ips=["127.0.0.1"])
    other_name = ca.server("other", dns=["mail.example.org"])
    os.makedirs(os.path.join(directory, "stranger"))
    stranger = TestCa(os.path.join(directory, "stranger"), "Somebody Else").server(
        "stranger", dns=["localhost"], ips=["127.0.0.1"])
    # OpenSSL natively; a Windows probe trusts the root through its prefix's store.
    EXTRA_ENV["SSL_CERT_FILE"] = ca.pem
    if LAUNCHER:
        out = subprocess.run(LAUNCHER + [PROBE, "--trust-root", ca.der], capture_output=True,
                             text=True, timeout=60)
        check(out.returncode == 0, "the test root could not be trusted: %s" % out.stderr)
    login = ("alerts@example.org", "s3cret pass")
    whole = {"open": 0, "auth": 0, "send": 0, "quit": 0, "tls": 1}
    cases = [
        ("STARTTLS, by name", dict(tls_context=server_context(good)), "localhost", {}, whole),
        ("STARTTLS, by address", dict(tls_context=server_context(good)), "127.0.0.1", {}, whole),
        ("TLS from the first byte", dict(ssl_context=server_context(good)), "localhost",
         {"SMTP_PROBE_TLS_PORT": None}, whole),
        ("a certificate for another name", dict(tls_context=server_context(other_name)),
         "localhost", {}, {"open": 6}),
        ("a certificate of another authority", dict(tls_context=server_context(stranger)),
         "localhost", {}, {"open": 6}),
    ]
    for name, tls, host, env, wanted in cases:
        controller, recorder, port = real_server(True, **tls)
        env = {k: str(port) if v is None else v for k, v in env.items()}
        try:
            # A real TLS session's wait per read is generous: under Wine on two
            # busy cores a handshake can take longer than the 3 s the scripted
            # cases use, and a session that works never waits that long.
            codes, took = probe("%s:%d" % (host, port), "ops@example.org", "ops@example.org",
                                timeout_ms=20000, limit_s=90, login=login, env=env)
            got = {k: codes[k] for k in wanted}
            check(got == wanted, "%s: %s" % (name, codes))
            if wanted["open"] == 0:
                check(len(recorder.messages) == 1 and
                      recorder.messages[0][2] == expected_message(recorder.messages[0][2]),
                      "%s: received %r" % (name, recorder.messages))
            else:
                check(not recorder.messages, "%s: a message went through" % name)
        finally:
            controller.stop()
    # The real port, where the machine lets the test listen on it.
    try:
        controller, recorder, port = real_server(True, port=465,
                                                 ssl_context=server_context(good))
    except (OSError, RuntimeError) as error:
        print("port 465 not available here (%s); its rule was shown on another port" % error)
    else:
        try:
            codes, _ = probe("localhost:465", "ops@example.org", "ops@example.org",
                             timeout_ms=20000, limit_s=90, login=login)
            check(codes == whole and len(recorder.messages) == 1, "port 465: %s" % codes)
        finally:
            controller.stop()

    def starttls_then(after):
        def script(conn, received):
            conn.sendall(b"220 ready\r\n")
            while True:
                line = read_line(conn)
                if not line:
                    return
                received.append(line)
                if line.startswith(b"EHLO"):
                    conn.sendall(b"250-hello\r\n250-AUTH LOGIN\r\n250 STARTTLS\r\n")
                elif line.startswith(b"STARTTLS"):
                    after(conn)
                    return
                else:
                    conn.sendall(b"250 ok\r\n")
        return script

    def refuse(conn):
        conn.sendall(b"454 TLS not available\r\n")
        conn.settimeout(2.0)
        try:
            while conn.recv(100):
                pass
        except OSError:
            pass

    def stall(conn):
        conn.sendall(b"220 go ahead\r\n")
        conn.recv(4096)  # the client's hello, never answered
        time.sleep(5)

    def garbage(conn):
        conn.sendall(b"220 go ahead\r\n")
        conn.recv(4096)
        conn.sendall(b"250 this is not TLS at all\r\n" * 4)
        time.sleep(2)

    def silent_tls(conn, received):
        received.append(conn.recv(4096)[:1])  # a TLS handshake record starts with 0x16
        time.sleep(5)

    hostile = [
        ("STARTTLS refused", starttls_then(refuse), {},
         lambda r: [l[:4] for l in r] == [b"EHLO", b"STAR"]),
        ("a handshake that stalls", starttls_then(stall), {}, lambda r: len(r) == 2),
        ("an answer that is not TLS", starttls_then(garbage), {}, lambda r: len(r) == 2),
        ("silence after the first TLS bytes", silent_tls, {"SMTP_PROBE_TLS_PORT": None},
         lambda r: r == [b"\x16"]),
    ]
    for name, script, env, seen in hostile:
        port, received, thread = scripted(script)
        env = {k: str(port) if v is None else v for k, v in env.items()}
        codes, took = probe("localhost:%d" % port, "a@example.org", "b@example.org",
                            timeout_ms=1500, login=login, env=env)
        thread.join(10)
        check(codes["open"] == 7 and codes["auth"] == -1,
              "%s: TLS error, got %s" % (name, codes))
        check(seen(received), "%s: the server saw %s" % (name, received))
        check(took < 8, "%s: took %.1f s" % (name, took))


SMUGGLED = ("Flowtab Alert\r\n.\r\nMAIL FROM:<x@example.org>\r\nRCPT TO:<y@example.org>\r\n"
            "DATA\r\nSubject: smuggled\r\n\r\nsmuggled\r\n.\r\n")


def test_injection():
    controller, recorder, port = real_server(False)
    server = "127.0.0.1:%d" % port
    try:
        codes, _ = probe(server, "ops@example.org", "ops@example.org", subject=SMUGGLED)
        check(codes["send"] == 0, "smuggled subject: %s" % codes)
        check(len(recorder.messages) == 1, "smuggled subject: %d messages accepted" %
              len(recorder.messages))
        check(recorder.commands == [("MAIL", "ops@example.org"), ("RCPT", "ops@example.org")],
              "smuggled subject: commands %s" % recorder.commands)
        if recorder.messages:
            content = recorder.messages[0][2]
            header = content.split(b"\r\n\r\n", 1)[0].split(b"\r\n")
            subjects = [line for line in header if line.startswith(b"Subject:")]
            check(subjects == [b"Subject: Flowtab Alert . MAIL FROM:<x@example.org> "
                               b"RCPT TO:<y@example.org> DATA Subject: smuggled smuggled . "],
                  "smuggled subject: %s" % subjects)
            check(content.endswith(b"\r\n" + BODY.encode("ascii") + b"\r\n"),
                  "smuggled subject: body %r" % content)

        recorder.messages.clear()
        recorder.commands.clear()
        codes, _ = probe(server, "ops@example.org", "ops@example.org",
                         subject="Quota\r\nBcc: everyone@example.org")
        header = recorder.messages[0][2].split(b"\r\n\r\n", 1)[0] if recorder.messages else b""
        check(codes["send"] == 0 and len(recorder.messages) == 1 and
              not any(line.startswith(b"Bcc") for line in header.split(b"\r\n")) and
              recorder.messages[0][1] == ["ops@example.org"],
              "Bcc in the subject: %s %r" % (codes, header))

        for sender, recipient in (("ops@example.org", "ops@example.org\r\nRCPT TO:<y@example.org>"),
                                  ("ops@example.org>\r\nRCPT TO:<y@example.org", "ops@example.org"),
                                  ("ops@example.org\nDATA", "ops@example.org")):
            recorder.messages.clear()
            recorder.commands.clear()
            codes, _ = probe(server, sender, recipient)
            check(codes["send"] == 56 and not recorder.commands and not recorder.messages,
                  "%r to %r: %s, server saw %s" % (sender, recipient, codes, recorder.commands))
    finally:
        controller.stop()


def test_trickle():
    """One byte a second keeps the silence limit from ever running out; the whole
    mail's deadline ends it all the same."""
    def trickle(conn, received):
        conn.sendall(b"220 ")
        try:
            for _ in range(60):
                time.sleep(1)
                conn.sendall(b"x")
        except OSError:
            pass
    port, received, thread = scripted(trickle)
    codes, took = probe("127.0.0.1:%d" % port, "a@example.org", "b@example.org",
                        timeout_ms=3000, env={"SMTP_PROBE_DEADLINE_MS": "4000"})
    check(codes["open"] == 119, "a trickling server: %s" % codes)
    check(took < 8, "a trickling server: took %.1f s" % took)


def test_no_encryption():
    if not NO_ENCRYPTION_ONLY:
        run = subprocess.run(["unshare", "-n", sys.executable, os.path.abspath(__file__),
                              "--no-encryption"] + ARGS, capture_output=True, text=True,
                             timeout=90)
        print(run.stdout, end="")
        if run.returncode != 0 and "unshare" in run.stderr:
            print("no network namespace here (%s); the password rule was not tried against "
                  "another address" % run.stderr.strip())
            return
        check(run.returncode == 0, "in a namespace of its own: %s" % run.stderr)
        return
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["ip", "addr", "add", OTHER_ADDRESS + "/32", "dev", "lo"], check=True)
    login = ("alerts@example.org", "s3cret pass")
    # A server that offers AUTH in clear, recording what it was told.
    def offers_auth(conn, received):
        conn.sendall(b"220 ready\r\n")
        while True:
            line = read_line(conn)
            if not line:
                return
            received.append(line)
            if line.startswith(b"EHLO"):
                conn.sendall(b"250-hello\r\n250 AUTH LOGIN PLAIN\r\n")
            elif line.startswith(b"QUIT"):
                conn.sendall(b"221 bye\r\n")
                return
            else:
                conn.sendall(b"334 VXNlcm5hbWU6\r\n")
    port, received, thread = scripted(offers_auth, OTHER_ADDRESS)
    codes, _ = probe("%s:%d" % (OTHER_ADDRESS, port), "a@example.org", "b@example.org",
                     login=login)
    thread.join(10)
    check(codes["open"] == 0 and codes["auth"] == 118 and codes["send"] == -1,
          "no TLS elsewhere: %s" % codes)
    check([line[:4] for line in received] == [b"EHLO", b"QUIT"],
          "no TLS elsewhere: the server saw %s" % received)
    for auth, wanted in ((True, {"auth": 118, "send": -1}), (False, {"auth": -1, "send": 0})):
        controller, recorder, port = real_server(auth, host=OTHER_ADDRESS)
        try:
            codes, _ = probe("%s:%d" % (OTHER_ADDRESS, port), "ops@example.org",
                             "ops@example.org", login=login if auth else None)
            check({k: codes[k] for k in wanted} == wanted, "aiosmtpd elsewhere, login %s: %s" %
                  (auth, codes))
            check(len(recorder.messages) == (0 if auth else 1),
                  "aiosmtpd elsewhere, login %s: %d messages" % (auth, len(recorder.messages)))
        finally:
            controller.stop()


def main():
    if NO_ENCRYPTION_ONLY:
        test_no_encryption()
        return 1 if FAILURES else 0
    if not TLS_ONLY:
        test_real_server()
        test_hostile_servers()
        test_unreachable()
        test_injection()
        test_trickle()
        test_no_encryption()
    with tempfile.TemporaryDirectory() as directory:
        test_tls(directory)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("all SMTP client cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
