#!/usr/bin/env python3
"""Finishes the browser build's folder after each link (cmake/web-page.cmake runs it):
copies the songs beside the page (fetched after the first screen, not packed in index.data),
packs the first screen's files with Brotli (NAME.br), makes the app's icons from assets/sprites/icon.svg with Chromium, writes the web app
manifest and the service worker (web/service_worker.js, its cache named after this build),
and gives index.html the files it loads, their sizes and the build's version.
Usage: finish_page.py BUILD_DIR SOURCE_DIR"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

ICON_SIZES = (192, 512)
PAGE_FILES = ("index.js", "index.wasm", "index.data")  # what the first screen needs
IMPORT_FILES = ("import.js", "import.wasm", "import.data")  # the import worker's, fetched by it


def packed(build):
    """NAME.br beside each file of the first screen (Brotli at its best, which gzip's best
    leaves a quarter larger for the code): a web host serves it to every browser that accepts
    it, as scripts/web_server.py does. Made again only when the file changed; skipped, with a
    note, where the brotli tool is missing."""
    for name in PAGE_FILES:
        path = os.path.join(build, name)
        out = path + ".br"
        if os.path.exists(out) and os.path.getmtime(out) >= os.path.getmtime(path):
            continue
        if not shutil.which("brotli"):
            print("finish_page: no brotli tool (scripts/setup web): the page is served gzipped",
                  file=sys.stderr)
            return
        subprocess.run(["brotli", "--quality=11", "--force", "--output=" + out, path], check=True)
        os.utime(out)  # brotli gives the copy the file's time, in whole seconds: older than it


def icons(build, source):
    """icon-192.png and icon-512.png, drawn by Chromium from the game's SVG icon."""
    svg = os.path.join(source, "assets", "sprites", "icon.svg")
    browser = os.environ.get("CHROMIUM", "/usr/bin/chromium")
    for size in ICON_SIZES:
        out = os.path.join(build, f"icon-{size}.png")
        if os.path.exists(out) and os.path.getmtime(out) >= os.path.getmtime(svg):
            continue
        with tempfile.TemporaryDirectory() as tmp:
            html = os.path.join(tmp, "icon.html")
            with open(html, "w") as f:
                f.write("<!doctype html><style>html,body{margin:0;background:transparent}"
                        f"img{{display:block;width:{size}px;height:{size}px}}</style>"
                        f"<img src='file://{svg}'>")
            subprocess.run([browser, "--headless=new", "--no-sandbox", "--disable-gpu",
                            "--hide-scrollbars", "--default-background-color=00000000",
                            f"--window-size={size},{size}", f"--screenshot={out}", html],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           cwd=tmp, timeout=120)


def main():
    build, source = sys.argv[1], sys.argv[2]
    songs_from = os.path.join(source, "assets", "Musics")
    songs_to = os.path.join(build, "Musics")
    os.makedirs(songs_to, exist_ok=True)
    songs = {}
    for name in sorted(os.listdir(songs_from), key=lambda n: (len(n), n)):
        shutil.copy2(os.path.join(songs_from, name), os.path.join(songs_to, name))
        songs[f"Musics/{name}"] = os.path.getsize(os.path.join(songs_to, name))
    icons(build, source)

    files = {name: os.path.getsize(os.path.join(build, name)) for name in PAGE_FILES}
    html_path = os.path.join(build, "index.html")
    packed(build)
    with open(html_path) as f:
        html = f.read()
    digest = hashlib.sha256(html.encode())
    for name in list(PAGE_FILES) + list(IMPORT_FILES) + sorted(songs):
        with open(os.path.join(build, name), "rb") as f:
            digest.update(f.read())
    with open(os.path.join(source, "web", "service_worker.js"), "rb") as f:
        digest.update(f.read())
    version = digest.hexdigest()[:12]

    manifest = {
        "name": "zigbeat",
        "short_name": "zigbeat",
        "description": "A one-touch rhythm game: tap at every corner of the track.",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "orientation": "portrait",
        "theme_color": "#0b0620",
        "background_color": "#000000",
        "icons": [{"src": f"icon-{s}.png", "sizes": f"{s}x{s}", "type": "image/png",
                   "purpose": "any"} for s in ICON_SIZES],
    }
    with open(os.path.join(build, "manifest.webmanifest"), "w") as f:
        json.dump(manifest, f, indent=2)

    # Every file the installed app needs offline (the import worker's too, so a song or a
    # level file is imported offline); the songs too, fetched as the page plays.
    shell = ["./", "manifest.webmanifest"] + [f"icon-{s}.png" for s in ICON_SIZES]
    with open(os.path.join(source, "web", "service_worker.js")) as f:
        worker = f.read()
    worker = worker.replace("/*{{VERSION}}*/'dev'", json.dumps(version))
    worker = worker.replace("/*{{FILES}}*/[]",
                            json.dumps(shell + list(PAGE_FILES) + list(IMPORT_FILES)))
    worker = worker.replace("/*{{SONGS}}*/[]", json.dumps(sorted(songs)))
    with open(os.path.join(build, "service_worker.js"), "w") as f:
        f.write(worker)

    page = {"version": version, "files": files, "songs": songs}
    marker = "/*{{PAGE}}*/null"
    if marker in html:
        html = html.replace(marker, json.dumps(page))
        with open(html_path, "w") as f:
            f.write(html)


if __name__ == "__main__":
    main()
