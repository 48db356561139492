#!/usr/bin/env python3
"""Frame intervals of a level played by the bot in a real window, under Xvfb.

Starts Xvfb as the window tests do (720x1280x24) and plays LEVEL (default 1) with
--play LEVEL --autoplay --no-ads in a window, from the boot screen to the end screen. The
game's JSON line gives the longest interval between frames while the level loads
(load_ms_max, up to the moment the ball may start) and from the first tap on (frame_ms_max).
Given several games (two builds to compare), it plays each in turn, ROUNDS times, so a busy
machine slows them alike.

Usage: level_frames.py GAME [GAME...]
Environment: LEVEL (default 1), ROUNDS (default 3).
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from press_stamp import start_xvfb  # noqa: E402


def play(game, env, level):
    with tempfile.TemporaryDirectory() as work:
        run = subprocess.run([game, "--play", str(level), "--autoplay", "--no-ads", "--seed", "1",
                              "--data-dir", os.path.join(work, "data")],
                             env=env, capture_output=True, text=True, timeout=300)
    lines = [line for line in run.stdout.splitlines() if line.startswith("{")]
    if run.returncode != 0 or not lines:
        sys.exit(f"{game}: exit {run.returncode}, no result line:\n{run.stderr[-2000:]}")
    return json.loads(lines[-1])


def main():
    games = [a for a in sys.argv[1:] if not a.startswith("--benchmark")]  # scripts/bench's flags
    if not games:
        sys.exit(__doc__)
    level = int(os.environ.get("LEVEL", "1"))
    rounds = int(os.environ.get("ROUNDS", "3"))
    with tempfile.TemporaryDirectory() as work:
        xvfb, display = start_xvfb(work)
        env = dict(os.environ, DISPLAY=display)
        try:
            for _ in range(rounds):
                for game in games:
                    r = play(game, env, level)
                    print(f"{game}: level {level} {r['result']}, {r['frames']} frames, longest "
                          f"frame while loading {r['load_ms_max']:.1f} ms, in play "
                          f"{r['frame_ms_max']:.1f} ms", flush=True)
        finally:
            xvfb.terminate()
            xvfb.wait(timeout=10)


if __name__ == "__main__":
    main()
