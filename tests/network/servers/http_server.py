#!/usr/bin/python3
"""HTTP(S) test server for the network tests. Listens on 127.0.0.1 only, on a free port that it
prints as "PORT <n>" once ready; serves until killed.

Routes:
  /status?code=N&reason=TEXT  answers N with that reason phrase, body "status N"
  /echo                      answers 200 with the method, the request headers and the body
  /headers?name=value...     answers 200 with the given response headers, body "headers"
  /chunked                   a chunked body "part1part2part3"
  /slow?delay=S              sends the header, then drips one byte every S seconds, forever
  /stall                     never answers
  /drip?count=N&delay=S      sends N bytes "x", one every S seconds, then ends
  /late?after=S&text=T       answers 200 with T after S seconds
  /hangup?after=S            closes the connection without an answer after S seconds
  /nul                       200 with a text body holding NUL bytes: "ab\0cd\0"
  /big?size=N                a body of N bytes "x"
  /redirect?to=PATH&code=N   redirects to PATH
  /hello                     200 "hello", kept alive
  /count?id=I&group=G&after=S  answers I after S seconds, counting the requests it serves at once
  /counted                   what /count saw: "most=N mostInGroup=M arrived=I,J,... at=T,U,..."
                             (the most requests in progress at once, in all and in one group, the
                             ids in the order they arrived, and when each arrived: milliseconds of
                             the system's monotonic clock, the clock of std::chrono::steady_clock)
"""
import argparse
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from local_server import serve


class Counter:
    """The /count requests in progress, in all and per group, and the most seen at once."""

    def __init__(self):
        self.lock = threading.Lock()
        self.now = 0
        self.most = 0
        self.in_group = {}
        self.most_in_group = 0
        self.arrived = []
        self.arrived_at = []

    def enter(self, ident, group):
        with self.lock:
            self.arrived.append(ident)
            self.arrived_at.append("%.1f" % (time.monotonic() * 1000.0))
            self.now += 1
            self.most = max(self.most, self.now)
            self.in_group[group] = self.in_group.get(group, 0) + 1
            self.most_in_group = max(self.most_in_group, self.in_group[group])

    def leave(self, group):
        with self.lock:
            self.now -= 1
            self.in_group[group] -= 1

    def report(self):
        with self.lock:
            return "most=%d mostInGroup=%d arrived=%s at=%s" % (
                self.most, self.most_in_group, ",".join(self.arrived), ",".join(self.arrived_at))


COUNTER = Counter()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send_body(self, code, body, reason=None, headers=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(code, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = url.path
        if path == "/status":
            code = int(query.get("code", ["200"])[0])
            reason = query.get("reason", [None])[0]
            self.send_body(code, "status %d" % code, reason)
        elif path == "/echo":
            lines = [self.command]
            for name, value in self.headers.items():
                lines.append("%s=%s" % (name, value))
            text = "\n".join(lines) + "\n\n"
            self.send_body(200, text.encode() + body)
        elif path == "/headers":
            headers = [(name, values[0]) for name, values in query.items()]
            self.send_body(200, "headers", None, headers)
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for part in (b"part1", b"part2", b"part3"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
                time.sleep(0.05)
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/slow":
            delay = float(query.get("delay", ["1"])[0])
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            for _ in range(100000):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(delay)
        elif path == "/drip":
            count = int(query.get("count", ["1"])[0])
            delay = float(query.get("delay", ["1"])[0])
            self.send_response(200)
            self.send_header("Content-Length", str(count))
            self.end_headers()
            for _ in range(count):
                time.sleep(delay)
                self.wfile.write(b"x")
                self.wfile.flush()
        elif path == "/late":
            time.sleep(float(query.get("after", ["1"])[0]))
            self.send_body(200, query.get("text", [""])[0])
        elif path == "/hangup":
            time.sleep(float(query.get("after", ["1"])[0]))
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        elif path == "/nul":
            self.send_body(200, b"ab\0cd\0", None, [("Content-Type", "text/plain")])
        elif path == "/stall":
            time.sleep(3600)
        elif path == "/big":
            self.send_body(200, b"x" * int(query.get("size", ["0"])[0]))
        elif path == "/redirect":
            code = int(query.get("code", ["302"])[0])
            self.send_body(code, "moved", None, [("Location", query.get("to", ["/hello"])[0])])
        elif path == "/count":
            ident = query.get("id", [""])[0]
            group = query.get("group", [""])[0]
            COUNTER.enter(ident, group)
            # Left before the answer goes out: the client may send the next request once it has it.
            time.sleep(float(query.get("after", ["0"])[0]))
            COUNTER.leave(group)
            self.send_body(200, ident)
        elif path == "/counted":
            self.send_body(200, COUNTER.report())
        elif path == "/hello":
            self.send_body(200, "hello")
        else:
            self.send_body(404, "not here")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    serve(Handler, args.cert, args.key)


if __name__ == "__main__":
    main()
