#!/usr/bin/python3
"""Static file server for the downloader and asset-update tests. Listens on 127.0.0.1 only, on a free
port that it prints as "PORT <n>" once ready; serves the files under --root until killed.

Every file answer carries an ETag (from size and modification time), Last-Modified and
Accept-Ranges; "Range: bytes=N-" and "bytes=N-M" are honoured (206) unless an If-Range does not
match the ETag, in which case the whole file comes (200).

Routes (REL is a path under the root):
  /files/REL             the file, or 404 "not here"
  /plain/REL             the file without ETag or Last-Modified (cannot be resumed)
  /once404/REL           404 for the first request of REL, the file afterwards
  /once500/REL           500 for the first request of REL, the file afterwards
  /corruptonce/REL       the first request of REL gets the file with its first byte changed (same
                         size, no validators), later requests the file
  /cutonce/N/REL         the first request of REL announces the whole answer, sends N bytes and
                         closes the connection; later requests get the file
  /stallonce/N/REL       the first request of REL sends N bytes and then holds the connection
  /delay/MS/REL          the file after MS milliseconds
  /drip/MS/REL           the file one byte every MS milliseconds
  /unsized/REL           the file with no length announced (it ends with the connection)
  /log                   the requests so far, one line each: "PATH RANGE IF-RANGE"
  /stats                 "max_active N": the most requests served at the same time
"""
import argparse
import email.utils
import os
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from local_server import serve

ROOT = "."
LOCK = threading.Lock()
LOG = []
SEEN = {}
ACTIVE = [0, 0]  # now, most


def first_time(key):
    with LOCK:
        SEEN[key] = SEEN.get(key, 0) + 1
        return SEEN[key] == 1


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send_text(self, code, text):
        data = text.encode()
        self.send_response(code)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with LOCK:
            ACTIVE[0] += 1
            ACTIVE[1] = max(ACTIVE[1], ACTIVE[0])
        try:
            self.route()
        finally:
            with LOCK:
                ACTIVE[0] -= 1

    def route(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        with LOCK:
            LOG.append("%s %s %s" % (path, self.headers.get("Range", "-"), self.headers.get("If-Range", "-")))
        parts = path.lstrip("/").split("/")
        kind = parts[0]
        if kind == "log":
            with LOCK:
                text = "\n".join(LOG) + "\n"
            return self.send_text(200, text)
        if kind == "stats":
            with LOCK:
                text = "max_active %d\n" % ACTIVE[1]
            return self.send_text(200, text)
        if kind in ("files", "plain", "once404", "once500", "corruptonce"):
            rel = "/".join(parts[1:])
            first = kind in ("once404", "once500", "corruptonce") and first_time(path)
            if first and kind != "corruptonce":
                return self.send_text(int(kind[4:]), "not here" if kind == "once404" else "server error")
            if first:
                return self.send_corrupt(rel)
            return self.send_file(rel, validators=kind != "plain")
        if kind == "unsized":
            return self.send_unsized("/".join(parts[1:]))
        if kind == "drip":
            return self.send_drip(int(parts[1]), "/".join(parts[2:]))
        if kind in ("cutonce", "stallonce", "delay"):
            amount = int(parts[1])
            rel = "/".join(parts[2:])
            if kind == "delay":
                time.sleep(amount / 1000.0)
                return self.send_file(rel)
            if first_time(path):
                return self.send_file(rel, stop_after=amount, stall=kind == "stallonce")
            return self.send_file(rel)
        return self.send_text(404, "not here")

    def send_corrupt(self, rel):
        full = os.path.realpath(os.path.join(ROOT, rel))
        if not full.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(full):
            return self.send_text(404, "not here")
        with open(full, "rb") as source:
            data = bytearray(source.read())
        if data:
            data[0] ^= 0xFF
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(bytes(data))

    def send_drip(self, milliseconds, rel):
        full = os.path.realpath(os.path.join(ROOT, rel))
        if not full.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(full):
            return self.send_text(404, "not here")
        with open(full, "rb") as source:
            data = source.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            for index in range(len(data)):
                self.wfile.write(data[index:index + 1])
                self.wfile.flush()
                time.sleep(milliseconds / 1000.0)
        except OSError:
            self.close_connection = True

    def send_unsized(self, rel):
        full = os.path.realpath(os.path.join(ROOT, rel))
        if not full.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(full):
            return self.send_text(404, "not here")
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        with open(full, "rb") as source:
            self.wfile.write(source.read())

    def send_file(self, rel, validators=True, stop_after=None, stall=False):
        full = os.path.realpath(os.path.join(ROOT, rel))
        if not full.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(full):
            return self.send_text(404, "not here")
        info = os.stat(full)
        size = info.st_size
        etag = '"%x-%x"' % (size, info.st_mtime_ns)
        start, end = 0, size - 1
        status = 200
        wanted = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if wanted and wanted.startswith("bytes=") and (if_range is None or if_range == etag):
            first, _, last = wanted[6:].partition("-")
            if first.isdigit():
                start = int(first)
                end = int(last) if last.isdigit() else size - 1
                if start >= size:
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % size)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                status = 206
        self.send_response(status)
        if validators:
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", email.utils.formatdate(info.st_mtime, usegmt=True))
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        count = end - start + 1
        with open(full, "rb") as source:
            if stop_after is not None:
                source.seek(start)
                self.wfile.write(source.read(min(stop_after, count)))
                self.wfile.flush()
                if stall:
                    time.sleep(60)
                self.close_connection = True
                return
            if count > 0:
                self.connection.sendfile(source, start, count)


def main():
    global ROOT
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    ROOT = args.root
    serve(Handler, args.cert, args.key)


if __name__ == "__main__":
    main()
