#!/usr/bin/env python3
"""Memory of the game in a real window, under Xvfb with software GL.

Starts Xvfb as the window tests do (720x1280x24) and, for each game given (two builds to
compare), measures:
  menu     the menu (no ads) left to settle for SETTLE_SECONDS: peak RSS (VmHWM) and the
           game's own heap in use then;
  level    level LEVEL played by the bot (--play LEVEL --autoplay --no-ads): peak RSS over
           the whole run, and the heap at its end screen;
  in a row the same level played GAMES times in a row in one run (--repeat): the heap at the
           first end screen and at the last, and the peak RSS.
The heap comes from the game itself: run with ZIGBEAT_HEAP_REPORT set, it prints
"heap in use: N bytes" (mallinfo2) when sent SIGUSR1. The games in a row run beside the
other measurements (they take a song's length each), each on an X server of its own: a
window that opened over it would take its focus, and a game that loses focus pauses.

Each is measured twice: without sound (OpenAL finds no output: the silent device, as on a
machine without a sound card) and with OpenAL mixing for real into its null output (as on
a player's machine, where OpenAL holds the songs' and effects' samples in buffers of its
own).

Usage: memory.py GAME [GAME...]
Environment: LEVEL (default 1), GAMES (games in a row, default 20; 0 leaves them out),
SETTLE_SECONDS (default 10), SOUND (silent, openal or both: the default).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from press_stamp import start_xvfb  # noqa: E402


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class Game:
    """One run of the game with its stdout read on a thread; asks for the heap by signal."""

    def __init__(self, game, env, args, work):
        self.log = open(os.path.join(work, "game.log"), "w+")
        self.proc = subprocess.Popen([game, "--no-ads", "--seed", "1",
                                      "--data-dir", os.path.join(work, "data")] + args,
                                     env=dict(env, ZIGBEAT_HEAP_REPORT="1"),
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.changed:
                self.lines.append(line)
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)
            self.changed.notify_all()

    def wait_for(self, pattern, count=1, timeout=600):
        """Waits until `count` lines match; gives the last of them."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                found = [l for l in self.lines if l and re.match(pattern, l)]
                if len(found) >= count:
                    return found[count - 1]
                if None in self.lines or time.monotonic() > deadline:
                    self.log.seek(0)
                    sys.exit(f"no line '{pattern}' #{count}; the game's log:\n"
                             f"{self.log.read()[-2000:]}")
                self.changed.wait(1)

    def heap_mb(self):
        asked = len([l for l in self.lines if l and l.startswith("heap in use")]) + 1
        self.proc.send_signal(signal.SIGUSR1)
        line = self.wait_for(r"heap in use: ", asked, timeout=30)
        return int(line.split()[3]) / 1e6

    def peak_mb(self):
        return status_kib(self.proc.pid, "VmHWM") / 1024

    def rss_mb(self):
        return status_kib(self.proc.pid, "VmRSS") / 1024

    def close(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def measure_menu(game, env, settle):
    with tempfile.TemporaryDirectory() as work:
        g = Game(game, env, [], work)
        try:
            time.sleep(settle)
            return {"menu peak RSS": g.peak_mb(), "menu RSS": g.rss_mb(), "menu heap": g.heap_mb()}
        finally:
            g.close()


def measure_level(game, env, level):
    with tempfile.TemporaryDirectory() as work:
        g = Game(game, env, ["--play", str(level), "--autoplay"], work)
        try:
            g.wait_for(r"\{")
            return {"level peak RSS": g.peak_mb(), "level heap": g.heap_mb()}
        finally:
            g.close()


def measure_in_a_row(game, env, level, games, out):
    with tempfile.TemporaryDirectory() as work:
        g = Game(game, env, ["--play", str(level), "--autoplay", "--repeat", str(games)], work)
        try:
            g.wait_for(r"\{")
            out["heap after 1 game"] = g.heap_mb()
            out["RSS after 1 game"] = g.rss_mb()
            g.wait_for(r"\{", games, timeout=games * 300)
            out[f"heap after {games} games"] = g.heap_mb()
            out[f"RSS after {games} games"] = g.rss_mb()
            out[f"peak RSS over {games} games"] = g.peak_mb()
        finally:
            g.close()


SOUNDS = {"silent": {"ALSOFT_DRIVERS": "none"}, "openal": {"ALSOFT_DRIVERS": "null"}}


def main():
    games = [a for a in sys.argv[1:] if not a.startswith("--benchmark")]  # scripts/bench's flags
    if not games:
        sys.exit(__doc__)
    level = int(os.environ.get("LEVEL", "1"))
    in_a_row = int(os.environ.get("GAMES", "20"))
    settle = float(os.environ.get("SETTLE_SECONDS", "10"))
    sounds = list(SOUNDS) if os.environ.get("SOUND", "both") == "both" else [os.environ["SOUND"]]
    runs = [(game, sound) for sound in sounds for game in games]
    results = {run: {} for run in runs}
    servers, folders = [], []

    def server():
        """A display of its own; all are started before any game, and checked to be up."""
        for _ in range(5):
            work = tempfile.mkdtemp()
            folders.append(work)
            xvfb, display = start_xvfb(work)
            servers.append(xvfb)
            time.sleep(0.5)
            if xvfb.poll() is None:
                return display
        sys.exit("no X server stayed up")

    try:
        displays = [server() for _ in range(len(runs) + 1)]
        rows = []
        if in_a_row > 0:
            for (game, sound), display in zip(runs, displays):
                env = dict(os.environ, DISPLAY=display, **SOUNDS[sound])
                t = threading.Thread(target=measure_in_a_row,
                                     args=(game, env, level, in_a_row, results[(game, sound)]))
                t.start()
                rows.append(t)
        for game, sound in runs:
            env = dict(os.environ, DISPLAY=displays[-1], **SOUNDS[sound])
            results[(game, sound)].update(measure_menu(game, env, settle))
            results[(game, sound)].update(measure_level(game, env, level))
        for t in rows:
            t.join()
    finally:
        for xvfb in servers:
            xvfb.terminate()
            xvfb.wait(timeout=10)
        for work in folders:
            shutil.rmtree(work, ignore_errors=True)
    names = list(results[runs[0]].keys())
    for r in runs:
        names += [n for n in results[r] if n not in names]
    width = max(len(n) for n in names)
    print(f"{'':{width}}  " + "  ".join(f"{g[-24:] + ' ' + s:>32}" for g, s in runs))
    for n in names:
        print(f"{n:{width}}  " + "  ".join(f"{results[r].get(n, 0):29.1f} MB" for r in runs))


if __name__ == "__main__":
    main()
