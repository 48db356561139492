#!/usr/bin/env python3
"""A tiny static server for the browser build: serves a folder on localhost, compresses what
compresses (the code, the page, the data package, the manifest; not the songs nor the icons,
compressed already) for browsers that accept it: the Brotli copy the build made beside a file
(NAME.br, web/finish_page.py) where there is one, else gzip; and never caches, so a rebuilt
page is what the next reload gets. Usage: web_server.py FOLDER [PORT]"""
import functools
import gzip
import http.server
import os
import sys
import threading

COMPRESSED = {".wasm", ".js", ".html", ".data", ".webmanifest"}
TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".html": "text/html",
         ".data": "application/octet-stream", ".webmanifest": "application/manifest+json",
         ".png": "image/png", ".ogg": "audio/ogg"}
_gzipped = {}  # path -> (mtime, size, gzipped body): the data package takes a second to gzip
_gzip_lock = threading.Lock()


def gzipped(path, body):
    stat = os.stat(path)
    key = (stat.st_mtime_ns, stat.st_size)
    with _gzip_lock:
        kept = _gzipped.get(path)
        if kept and kept[0] == key:
            return kept[1]
    packed = gzip.compress(body, 6)
    with _gzip_lock:
        _gzipped[path] = (key, packed)
    return packed


class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        path = self.translate_path(self.path.split("?", 1)[0])
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        ext = os.path.splitext(path)[1]
        if not os.path.isfile(path) or ext not in TYPES:
            return super().do_GET()
        accepted = [t.split(";")[0].strip() for t in self.headers.get("Accept-Encoding", "").split(",")]
        brotli = path + ".br"
        # The Brotli copy only while it is as new as the file (a build in progress may not
        # have made it yet).
        use_brotli = (ext in COMPRESSED and "br" in accepted and os.path.isfile(brotli)
                      and os.path.getmtime(brotli) >= os.path.getmtime(path))
        with open(brotli if use_brotli else path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", TYPES[ext])
        if use_brotli:
            self.send_header("Content-Encoding", "br")
        elif ext in COMPRESSED and "gzip" in accepted:
            body = gzipped(path, body)
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        if os.environ.get("ZIGBEAT_WEB_QUIET"):
            return
        super().log_message(fmt, *args)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    handler = functools.partial(Handler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"zigbeat: serving {folder} on http://localhost:{port}/", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
