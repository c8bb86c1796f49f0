#!/usr/bin/env python3
"""Alert mail through a real server: an alert that reaches 1 KB in total on
Internet's download names a notification that mails ops@example.org through
aiosmtpd on a loopback port ("127.0.0.1:PORT"), with AUTH LOGIN and a password
written in clear into the file. A /replay of 3 KB fires it: exactly one message
arrives, from and to the recipient (no From given), subject "Flowtab Alert", with
the alert's name, the data and the Filter on lines of their own. After Quit the
notification file no longer holds the password in clear; after a restart a
second alert logs in with the protected password, and a third one, whose server
accepts the connection but never answers, neither stops the main window from
answering nor keeps Quit from ending the program at once."""

import os
import socket
import struct
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

import flowtab_e2e as e2e
import test_alerts as alerts
import traffic as t

REPLAY_FILE = r"C:\e2e data\three kilobytes.pcap"
LOGIN = "alerts@example.org"
PASSWORD = "s3cret pass"
WM_QUERYENDSESSION = 0x11


def mail_notification(name, server):
    return alerts.mail_notification(name, server, LOGIN, PASSWORD)


class Mailbox:
    def __init__(self):
        self.messages = []
        self.logins = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append((envelope.mail_from, envelope.rcpt_tos, envelope.original_content))
        return "250 OK"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def silent_server():
    """Accepts connections and never says a word."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    held = []

    def accept():
        while True:
            try:
                held.append(listener.accept()[0])
            except OSError:
                return
    threading.Thread(target=accept, daemon=True).start()
    return listener, held


def place(s, file_name, data):
    with open(os.path.join(s.user_dir(), file_name), "wb") as f:
        f.write(data)


def body(s):
    t.keep_clear_of_hour_change(90)
    mailbox = Mailbox()

    def authenticator(server, session, envelope, mechanism, data):
        mailbox.logins.append((mechanism, data.login, data.password))
        return AuthResult(success=data.login == LOGIN.encode() and
                          data.password == PASSWORD.encode())
    port = free_port()
    controller = Controller(mailbox, hostname="127.0.0.1", port=port, authenticator=authenticator,
                            auth_require_tls=False, auth_required=True)
    controller.start()
    listener, held = silent_server()
    try:
        run(s, mailbox, port, listener.getsockname()[1])
    finally:
        controller.stop()
        listener.close()
        for conn in held:
            conn.close()


def run(s, mailbox, port, silent_port):
    this = t.local_addresses(s)[0]
    me, remote = t.parse_ipv4(this), t.parse_ipv4(alerts.REMOTE)
    frames = [t.ethernet(t.ETHERTYPE_IPV4, t.ipv4(remote, me, t.PROTOCOL_UDP,
                                                  t.udp(443, 40000, 1000 - 28)))
              for _ in range(3)]
    t.write_pcap(s.unix_path(REPLAY_FILE), frames, 128)
    os.makedirs(s.user_dir(), exist_ok=True)
    place(s, "Internet 1 KB.alt", alerts.alert_record("Internet 1 KB", "Internet", "Mail ops", 1024))
    place(s, "Mail ops.ntf", mail_notification("Mail ops", "127.0.0.1:%d" % port))

    launch = s.start_flowtab("/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window appeared: %s" % launch.output())
    e2e.check(e2e.wait_until(lambda: mailbox.messages, 30, 0.3), "no mail arrived in 30 s")
    e2e.wait_until(lambda: False, 3)
    e2e.check(len(mailbox.messages) == 1, "%d mails, not one" % len(mailbox.messages))
    sender, recipients, content = mailbox.messages[0]
    e2e.check(sender == "ops@example.org" and recipients == ["ops@example.org"],
              "from %s to %s" % (sender, recipients))
    e2e.check(mailbox.logins[:1] == [("LOGIN", LOGIN.encode(), PASSWORD.encode())],
              "logins %s" % mailbox.logins)
    text = content.decode("ascii", "replace")
    for wanted in ("\r\nSubject: Flowtab Alert\r\n", "\r\nX-Mailer: Velkaris Tov SMTP 1.0\r\n",
                   "Alert:\tInternet 1 KB\r\n", "Data:\t2.9 KB\r\n", "Filters:\r\nInternet\r\n"):
        e2e.check(wanted in text, "the mail lacks %r: %r" % (wanted, text))
    s.ctl("quit")
    e2e.check(launch.wait(15) == 0, "Flowtab.exe did not end with 0 after Quit")
    with open(os.path.join(s.user_dir(), "Mail ops.ntf"), "rb") as f:
        saved = f.read()
    e2e.check(len(saved) == alerts.NOTIFICATION_RECORD_BYTES and PASSWORD.encode() not in saved,
              "Mail ops.ntf still holds the password in clear")

    # The second start: one alert mails through the protected password, another
    # waits on a server that never answers.
    place(s, "Internet 2 KB.alt", alerts.alert_record("Internet 2 KB", "Internet", "Mail ops", 2048))
    place(s, "Silent.alt", alerts.alert_record("Silent", "Internet", "Nobody home", 1024))
    place(s, "Nobody home.ntf", mail_notification("Nobody home", "127.0.0.1:%d" % silent_port))
    launch = s.start_flowtab("/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "no main window on the second start")
    e2e.check(e2e.wait_until(lambda: len(mailbox.messages) == 2, 30, 0.3),
              "no second mail after the restart (logins %s)" % mailbox.logins)
    e2e.check(mailbox.logins[-1] == ("LOGIN", LOGIN.encode(), PASSWORD.encode()),
              "the second login was %s" % (mailbox.logins[-1],))
    # The silent server holds one action thread; the window still answers.
    start = time.monotonic()
    code, _ = s.ctl_call("send", str(WM_QUERYENDSESSION), "0", "0", timeout_s=20)
    e2e.check(code == 0 and time.monotonic() - start < 5,
              "the main window did not answer while a mail waited (%.1f s)"
              % (time.monotonic() - start))
    start = time.monotonic()
    s.ctl("quit")
    code = launch.wait(15)
    e2e.check(code == 0 and time.monotonic() - start < 10,
              "Quit took %.1f s with a mail waiting (exit %s)" % (time.monotonic() - start, code))


if __name__ == "__main__":
    e2e.main(body)
