#!/usr/bin/env python3
"""Frame intervals of a level played by the bot in a real window, under Xvfb.

Starts Xvfb as the window tests do (720x1280x24) and plays LEVEL (default 1) with
--play LEVEL --autoplay --no-ads in a window, from the boot screen to the end screen. The
game's JSON line gives the longest interval between frames while the level loads
(load_ms_max, up to the moment the ball may start) and from the first tap on (frame_ms_max),
and the longest own work of a frame, from its start to its present call (work_ms_max);
the game is closed once it has printed it. From the game's slow-frame log
(ZIGBEAT_SLOW_FRAME_MS) it also counts, while loading and in play, the presents that came
more than 20 ms after the one before (a 60 Hz frame shown late) and the frames whose own
work passed 8 ms (the program's very first frame, which builds the window's first picture,
among them).
Given several games (two builds to compare), it plays each in turn, ROUNDS times, so a busy
machine slows them alike.

Usage: level_frames.py GAME [GAME...]
Environment: LEVEL (default 1), ROUNDS (default 3).
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from press_stamp import start_xvfb  # noqa: E402


def play(game, env, level):
    """The game's result line; the window stays open on its end screen, so it is closed then."""
    with tempfile.TemporaryDirectory() as work:
        log = open(os.path.join(work, "game.log"), "w+")
        proc = subprocess.Popen([game, "--play", str(level), "--autoplay", "--no-ads", "--seed", "1",
                                 "--data-dir", os.path.join(work, "data")],
                                env=env, stdout=subprocess.PIPE, stderr=log, text=True)
        line = None
        try:
            for out in proc.stdout:
                if out.startswith("{"):
                    line = out
                    break
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=10)
        if not line:
            log.seek(0)
            sys.exit(f"{game}: exit {proc.returncode}, no result line:\n{log.read()[-2000:]}")
        log.seek(0)
        late = {"loading": 0, "play": 0}
        busy = {"loading": 0, "play": 0}
        for entry in re.finditer(r"frame \d+ \((loading|play)\): own work ([\d.]+) ms, .* "
                                 r"since the last present ([\d.]+) ms", log.read()):
            if float(entry.group(3)) > 20:
                late[entry.group(1)] += 1
            if float(entry.group(2)) > 8:
                busy[entry.group(1)] += 1
    return json.loads(line), late, busy


def main():
    games = [a for a in sys.argv[1:] if not a.startswith("--benchmark")]  # scripts/bench's flags
    if not games:
        sys.exit(__doc__)
    level = int(os.environ.get("LEVEL", "1"))
    rounds = int(os.environ.get("ROUNDS", "3"))
    with tempfile.TemporaryDirectory() as work:
        xvfb, display = start_xvfb(work)
        env = dict(os.environ, DISPLAY=display, ZIGBEAT_SLOW_FRAME_MS="8")
        try:
            for _ in range(rounds):
                for game in games:
                    r, late, busy = play(game, env, level)
                    work = (f", own work {r['work_ms_max']:.1f} ms" if "work_ms_max" in r else "")
                    print(f"{game}: level {level} {r['result']}, {r['frames']} frames, longest "
                          f"frame while loading {r['load_ms_max']:.1f} ms, in play "
                          f"{r['frame_ms_max']:.1f} ms{work}; presents over 20 ms apart while "
                          f"loading {late['loading']}, in play {late['play']}; frames over 8 ms "
                          f"of own work while loading {busy['loading']}, in play {busy['play']}",
                          flush=True)
        finally:
            xvfb.terminate()
            xvfb.wait(timeout=10)


if __name__ == "__main__":
    main()
