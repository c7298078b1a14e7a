"""The update tests' web server: HTTP on 127.0.0.1 (and, for the certificate case, HTTPS with a
certificate nobody trusts), bounded in time and in requests, ending by itself, logging every request.

Each path is served by a Route, which says how its body is sent: whole (with Range support), never
ending, cut off after some bytes, trickled a byte at a time, or a redirect.
"""

import http.server
import socket
import ssl
import threading
import time


class Route:
    """How one path is answered."""

    def __init__(self, body=b"", mode="whole", announced=None, cut_after=None, interval=1.0, location=None,
                 status=200, retry_after=None, honour_range=True):
        self.body = body
        # whole: the body, Range honoured; endless: more and more bytes, no length; cut: |cut_after| bytes of
        # the body under its full length, then the connection closes (once; later requests get it whole);
        # trickle: one byte every |interval| seconds; redirect: |status| with Location |location|; status:
        # |status| and no body; silent: the request is read and never answered; endless-headers: a status
        # line, then a header line every |interval| seconds, never the end of the headers. The last two
        # hold the connection only while the server runs.
        self.mode = mode
        # The Content-Length sent (the body's length unless told).
        self.announced = announced
        self.cut_after = cut_after
        self.interval = interval
        self.location = location
        self.status = status
        self.retry_after = retry_after
        # False: a Range request is answered with the whole body and 200, as some servers and proxies do.
        self.honour_range = honour_range
        self.cut_done = False


class Server:
    """One test's server. Stops after |lifetime_s| or |max_requests| requests, whichever comes first."""

    def __init__(self, lifetime_s=600, max_requests=300, certificate=None):
        self.routes = {}
        self.requests = []
        self.lock = threading.Lock()
        self.max_requests = max_requests
        self.stopping = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def do_GET(self):
                with server.lock:
                    server.requests.append({"path": self.path, "range": self.headers.get("Range"),
                                            "agent": self.headers.get("User-Agent"), "time": time.monotonic()})
                    count = len(server.requests)
                    route = server.routes.get(self.path.split("?", 1)[0])
                if count >= server.max_requests:
                    server.stop_soon()
                try:
                    self.answer(route)
                except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, socket.timeout, OSError):
                    pass

            def answer(self, route):
                if route is not None and route.mode == "silent":
                    server.stopping.wait()
                    return
                if route is not None and route.mode == "endless-headers":
                    self.wfile.write(b"HTTP/1.1 200 OK\r\n")
                    for index in range(10 ** 9):
                        if server.stopping.wait(route.interval):
                            return
                        self.wfile.write(b"X-Filler-%d: %s\r\n" % (index, b"z" * 100))
                        self.wfile.flush()
                    return
                if route is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if route.mode == "status":
                    self.send_response(route.status)
                    if route.retry_after is not None:
                        self.send_header("Retry-After", str(route.retry_after))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if route.mode == "redirect":
                    self.send_response(route.status)
                    self.send_header("Location", route.location)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                body = route.body
                start = 0
                wanted = self.headers.get("Range")
                ranged = route.honour_range and (route.mode == "whole" or (route.mode == "cut" and route.cut_done))
                if ranged and wanted and wanted.startswith("bytes=") and wanted.endswith("-"):
                    start = int(wanted[len("bytes="):-1])
                if start:
                    self.send_response(206)
                    self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
                else:
                    self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if route.mode != "endless":
                    length = route.announced if route.announced is not None else len(body) - start
                    self.send_header("Content-Length", str(length))
                self.end_headers()
                if route.mode == "endless":
                    chunk = b"\x5a" * 65536
                    # Bounded all the same: 64 MiB at most, and only while the server runs.
                    for _ in range(1024):
                        if server.stopping.is_set():
                            return
                        self.wfile.write(chunk)
                    return
                if route.mode == "cut" and not route.cut_done:
                    route.cut_done = True
                    self.wfile.write(body[:route.cut_after])
                    self.wfile.flush()
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                if route.mode == "trickle":
                    for index in range(start, len(body)):
                        if server.stopping.wait(route.interval):
                            return
                        self.wfile.write(body[index:index + 1])
                        self.wfile.flush()
                    return
                self.wfile.write(body[start:])

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.scheme = "http"
        if certificate is not None:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*certificate)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
            self.scheme = "https"
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.timer = threading.Timer(lifetime_s, self.stop_soon)
        self.timer.daemon = True
        self.timer.start()

    def url(self, path):
        return "%s://127.0.0.1:%d%s" % (self.scheme, self.port, path)

    def route(self, path, route):
        with self.lock:
            self.routes[path] = route

    def requests_for(self, path):
        with self.lock:
            return [r for r in self.requests if r["path"].split("?", 1)[0] == path]

    def all_requests(self):
        with self.lock:
            return list(self.requests)

    def stop_soon(self):
        self.stopping.set()
        threading.Thread(target=self.httpd.shutdown, daemon=True).start()

    def close(self):
        self.timer.cancel()
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()
