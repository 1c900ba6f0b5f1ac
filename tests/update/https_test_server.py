#!/usr/bin/env python3
"""A small HTTPS server on loopback for the update check tests.

Serves the files of --root (with directory listings), and a few paths that
misbehave on purpose:
  /redirect/<path>   302 to /<path>
  /redirect-http/<path>  302 to the same server over plain http
  /status/<code>/... answers with that error status
  /silent/...        accepts the request and never answers
  /big/<n>/...       a body of n bytes with a Content-Length header
  /stream/<n>/...    a body of n bytes without Content-Length (ends at close)
A second port (stall_port) accepts connections in the kernel but never reads,
so a TLS handshake there never completes.

Prints {"port": ..., "stall_port": ...} on one line once it listens, and
appends "<path>\t<User-Agent or ->" to --log for every request it receives.
"""

import argparse
import http.server
import json
import socket
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    log_lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=args.root, **kw)

        def log_message(self, *a):
            pass

        def record(self):
            agent = self.headers.get("User-Agent") or "-"
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(f"{self.path}\t{agent}\n")

        def send_bytes(self, count, with_length):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            if with_length:
                self.send_header("Content-Length", str(count))
            self.end_headers()
            chunk = b"a" * 65536
            try:
                while count > 0:
                    piece = chunk[: min(count, len(chunk))]
                    self.wfile.write(piece)
                    count -= len(piece)
            except OSError:
                pass
            self.close_connection = True

        def do_GET(self):
            self.record()
            parts = self.path.split("/")
            kind = parts[1] if len(parts) > 1 else ""
            if kind == "redirect":
                self.send_response(302)
                self.send_header("Location", "/" + "/".join(parts[2:]))
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "redirect-http":
                host, port = self.server.server_address[:2]
                self.send_response(302)
                self.send_header("Location", f"http://{host}:{port}/" + "/".join(parts[2:]))
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "status":
                self.send_error(int(parts[2]))
            elif kind == "silent":
                time.sleep(3600)
            elif kind in ("big", "stream"):
                self.send_bytes(int(parts[2]), kind == "big")
            else:
                super().do_GET()

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def finish_request(self, request, client_address):
            # The handshake runs on the request's own thread.
            try:
                tls = context.wrap_socket(request, server_side=True)
            except OSError:
                return
            try:
                super().finish_request(tls, client_address)
            finally:
                try:
                    tls.settimeout(2)
                    tls.unwrap()
                except OSError:
                    pass
                tls.close()

        def handle_error(self, request, client_address):
            pass

    server = Server(("127.0.0.1", 0), Handler)
    stall = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    stall.bind(("127.0.0.1", 0))
    stall.listen(16)

    print(json.dumps({"port": server.server_address[1], "stall_port": stall.getsockname()[1]}),
          flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
