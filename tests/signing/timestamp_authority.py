#!/usr/bin/python3
"""An RFC 3161 timestamp authority over HTTP on this machine, answering with `openssl ts -reply`,
for tests: the signing build asks it as it would ask a public one.

Usage: timestamp_authority.py KEYS_DIR PORT_FILE
KEYS_DIR holds tsa.pem, tsa.key and ca.pem (throwaway-keys.sh). Writes the port it listens on to
PORT_FILE, then serves until it is terminated.
"""

import http.server
import os
import subprocess
import sys
import tempfile

CONFIG = """\
[tsa]
default_tsa = authority
[authority]
serial = {folder}/serial
signer_cert = {keys}/tsa.pem
certs = {keys}/ca.pem
signer_key = {keys}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        folder = self.server.folder
        with open(os.path.join(folder, "query.tsq"), "wb") as file:
            file.write(query)
        answer = subprocess.run(
            ["openssl", "ts", "-reply", "-config", os.path.join(folder, "tsa.cnf"),
             "-queryfile", os.path.join(folder, "query.tsq"), "-out", os.path.join(folder, "reply.tsr")],
            capture_output=True, text=True)
        if answer.returncode != 0:
            print(answer.stderr, file=sys.stderr)
            self.send_error(500, "openssl ts -reply failed")
            return
        with open(os.path.join(folder, "reply.tsr"), "rb") as file:
            reply = file.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        print("timestamp authority:", format % args, file=sys.stderr)


def main():
    keys, port_file = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "serial"), "w") as file:
            file.write("01\n")
        with open(os.path.join(folder, "tsa.cnf"), "w") as file:
            file.write(CONFIG.format(folder=folder, keys=keys))
        server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
        server.folder = folder
        with open(port_file + ".new", "w") as file:
            file.write(str(server.server_port))
        os.rename(port_file + ".new", port_file)
        server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
