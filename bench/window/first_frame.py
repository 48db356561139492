#!/usr/bin/env python3
"""The first frame on screen: this game against another program, under one Xvfb.

Starts Xvfb as the window tests do (720x1280x24) and launches each program RUNS times (default
9), taking turns so that a busy machine slows them alike. For every launch it measures, on the
monotonic clock from just before the launch, when the program first maps a window ("map"),
first draws into it ("drawing": often a blank window or a cleared background) and first shows
a picture in it (more than one colour: "picture", the first frame), all seen by
first_frame_watcher through the X server: the same measure for any program. For zigbeat (a fresh data folder each time) it also prints
the game's own report of its first present (ZIGBEAT_FIRST_FRAME_REPORT, the figure
scripts/startup_time gives). Each program is closed once it has drawn.

Usage: first_frame.py WATCHER ZIGBEAT [OTHER...]
  OTHER defaults to Debian's pingus (/usr/games/pingus --window --disable-sound), when installed;
  an OTHER whose file name starts with "zigbeat" (another build) is run as zigbeat is.
Environment: RUNS (default 9).
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from press_stamp import start_xvfb  # noqa: E402

PINGUS = "/usr/games/pingus"
REPORT = re.compile(r"first frame presented at steady clock (\d+) ns")


def is_zigbeat_build(program):
    return os.path.basename(program).startswith("zigbeat")


def launch(watcher, command, env, is_zigbeat):
    """(map ms, drawing ms, picture ms, own report ms or None) of one launch."""
    watch = subprocess.Popen([watcher], env=env, stdout=subprocess.PIPE, text=True)
    if watch.stdout.readline().strip() != "ready":
        sys.exit("first_frame_watcher did not start")
    game_env = dict(env, ZIGBEAT_FIRST_FRAME_REPORT="1")
    start = time.monotonic_ns()
    game = subprocess.Popen(command, env=game_env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE if is_zigbeat else subprocess.DEVNULL, text=True)
    seen = {}
    try:
        deadline = time.monotonic() + 30
        while len(seen) < 3 and time.monotonic() < deadline:
            line = watch.stdout.readline()
            if not line:
                break
            what, ns = line.split()
            seen[what] = (int(ns) - start) / 1e6
        own = None
        if is_zigbeat:
            for line in game.stderr:
                m = REPORT.search(line)
                if m:
                    own = (int(m.group(1)) - start) / 1e6
                    break
    finally:
        game.send_signal(signal.SIGTERM)
        try:
            game.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            game.kill()
            game.communicate()
        watch.kill()
        watch.wait()
    if len(seen) < 3:
        sys.exit(f"{command[0]}: no picture in a window within 30 s")
    return seen["map"], seen["drawing"], seen["picture"], own


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--benchmark")]  # scripts/bench's flags
    if len(args) < 2:
        sys.exit(__doc__)
    watcher, zigbeat, others = args[0], args[1], args[2:]
    if not [o for o in others if not is_zigbeat_build(o)] and shutil.which(PINGUS):
        others.append(PINGUS)
    if not [o for o in others if not is_zigbeat_build(o)]:
        print("(no other program to compare with: install pingus, or name one)")
    runs = int(os.environ.get("RUNS", "9"))
    results = {}
    with tempfile.TemporaryDirectory() as work:
        xvfb, display = start_xvfb(work)
        env = dict(os.environ, DISPLAY=display)
        try:
            for i in range(runs):
                for program in [zigbeat] + others:
                    is_zigbeat = is_zigbeat_build(program)
                    with tempfile.TemporaryDirectory() as home:
                        if is_zigbeat:
                            command = [program, "--data-dir", os.path.join(home, "data"), "--seed", "1"]
                        elif program == PINGUS:
                            command = [program, "--window", "--disable-sound", "--disable-music",
                                       "--userdir", os.path.join(home, "pingus") + "/"]
                        else:
                            command = [program]
                        row = launch(watcher, command, env, is_zigbeat)
                    results.setdefault(program, []).append(row)
                    mapped, drawn, picture, own = row
                    extra = f", its own report {own:.1f} ms" if own is not None else ""
                    print(f"run {i + 1}: map {mapped:.1f} ms, first drawing {drawn:.1f} ms, first "
                          f"picture {picture:.1f} ms{extra}  {program}", flush=True)
        finally:
            xvfb.terminate()
            xvfb.wait(timeout=10)
    for program, rows in results.items():
        maps, draws, pictures, owns = zip(*rows)
        own = [o for o in owns if o is not None]
        extra = f", own report {statistics.median(own):.1f} ms" if own else ""
        print(f"median: map {statistics.median(maps):.1f} ms, first drawing "
              f"{statistics.median(draws):.1f} ms, first picture {statistics.median(pictures):.1f} "
              f"ms{extra}  {program}")


if __name__ == "__main__":
    main()
