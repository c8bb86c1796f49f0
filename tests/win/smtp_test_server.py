#!/usr/bin/env python3
"""A loopback SMTP server for the Windows tests, started by them as a child
process: aiosmtpd on 127.0.0.1 (or the address given after DIR) at a free port, which it writes to DIR/port once
it listens. Every message arrives as DIR/mail-N (sender, recipients, then the
content) and every AUTH LOGIN as a line of DIR/logins. It ends when DIR/stop
appears, or after two minutes."""

import os
import socket
import sys
import logging
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Mailbox:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        with open(os.path.join(self.directory, "mail-%d" % self.count), "wb") as f:
            f.write(envelope.mail_from.encode() + b"\n")
            f.write(",".join(envelope.rcpt_tos).encode() + b"\n")
            f.write(envelope.original_content)
        return "250 OK"


def main():
    # aiosmtpd logs a warning about its own use of a deprecated field at every
    # login.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    directory = sys.argv[1]
    host = sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1"
    mailbox = Mailbox(directory)

    def authenticator(server, session, envelope, mechanism, data):
        with open(os.path.join(directory, "logins"), "ab") as f:
            f.write(mechanism.encode() + b" " + data.login + b" " + data.password + b"\n")
        return AuthResult(success=data.password == b"s3cret pass")

    with socket.socket() as s:
        s.bind((host, 0))
        port = s.getsockname()[1]
    controller = Controller(mailbox, hostname=host, port=port,
                            authenticator=authenticator, auth_require_tls=False)
    controller.start()
    with open(os.path.join(directory, "port.tmp"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(directory, "port.tmp"), os.path.join(directory, "port"))
    deadline = time.time() + 120
    while time.time() < deadline and not os.path.exists(os.path.join(directory, "stop")):
        time.sleep(0.1)
    controller.stop()


if __name__ == "__main__":
    main()
