"""A certificate authority of the tests' own, made with Debian's openssl: its root,
and server certificates it signs for the names a test asks for.

    ca = TestCa(directory)            # root.pem (the root), root.der
    cert, key = ca.server("good", dns=["localhost"], ips=["127.0.0.1"])
"""

import os
import subprocess


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


class TestCa:
    def __init__(self, directory, name="Flowtab Test Root"):
        self.directory = directory
        self.key = os.path.join(directory, "root.key")
        self.pem = os.path.join(directory, "root.pem")
        self.der = os.path.join(directory, "root.der")
        _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", self.key, "-out", self.pem, "-days", "3",
                 "-subj", "/CN=" + name,
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        _openssl("x509", "-in", self.pem, "-outform", "DER", "-out", self.der)

    def server(self, label, dns=(), ips=()):
        """A server certificate and its key (PEM files) for the names given."""
        base = os.path.join(self.directory, label)
        names = ",".join(["DNS:" + d for d in dns] + ["IP:" + i for i in ips])
        extensions = base + ".ext"
        with open(extensions, "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                    "extendedKeyUsage=serverAuth\nsubjectAltName=%s\n" % names)
        _openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", base + ".key", "-out", base + ".csr",
                 "-subj", "/CN=" + (list(dns) + list(ips))[0])
        _openssl("x509", "-req", "-in", base + ".csr", "-CA", self.pem, "-CAkey", self.key,
                 "-CAcreateserial", "-out", base + ".pem", "-days", "3", "-extfile", extensions)
        return base + ".pem", base + ".key"
