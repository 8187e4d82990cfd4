#!/usr/bin/env python3
"""A loopback HTTPS server for the tests of the update check and the download kit.

Usage: https_test_server.py CERT KEY PORT_FILE LOG_FILE MODE [BODY_FILE]
MODE: "body" answers 200 with the bytes of BODY_FILE, "status:N" answers N with a short page,
"hang" accepts connections and never answers, "big" streams an endless answer.
The chosen port is written to PORT_FILE; each request's path is appended to LOG_FILE."""
import http.server
import socket
import ssl
import sys
import threading
import time

cert, key, port_file, log_file, mode = sys.argv[1:6]
body_file = sys.argv[6] if len(sys.argv) > 6 else None


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(log_file, "a") as log:
            log.write(self.path + "\n")
        if mode == "hang":
            time.sleep(3600)
            return
        if mode == "big":
            self.send_response(200)
            self.end_headers()
            chunk = b"x" * 65536
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return
        status = 200
        payload = b""
        if mode.startswith("status:"):
            status = int(mode.split(":", 1)[1])
            payload = b"<html><body>not here</body></html>"
        elif body_file:
            with open(body_file, "rb") as f:
                payload = f.read()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
