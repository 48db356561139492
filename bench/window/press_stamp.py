#!/usr/bin/env python3
"""Press-to-stamp delay of the game in a real window, under Xvfb.

Starts Xvfb as the window tests do (720x1280x24), starts the game on its menu with
ZIGBEAT_PRESS_REPORT set (one line per press: the steady-clock nanosecond at which the game
stamped it), leaves the menu at rest for a while and measures the game's CPU there, then sends
PRESSES key presses through XTest with press_sender, which prints the monotonic clock right
before each press. The delay of a press is its stamp minus its send time. Prints the median,
95th percentile and worst delay in milliseconds, and the CPU of the menu at rest (the whole
game, and its main thread alone: the frame loop, without the drawing threads).

Given several games (two builds to compare), it measures each in turn, ROUNDS times, so a
busy machine slows them alike.

Usage: press_stamp.py SENDER GAME [GAME...]
Environment: PRESSES (default 300), IDLE_SECONDS (default 10), ROUNDS (default 1), DELAYS_FILE
(appends each game's sorted delays in ms, one line per game), SETTLE_SECONDS (default 3: how
long the menu is left before its rest is measured; its opening ends after about 8 s).
"""
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

PATTERN = re.compile(r"press stamped at steady clock (\d+) ns")


def start_xvfb(work):
    fifo = os.path.join(work, "displayfd")
    os.mkfifo(fifo)
    log = open(os.path.join(work, "xvfb.log"), "w")
    # Xvfb writes the display it chose to the pipe once it accepts clients (as the window
    # tests' xvfb_start does): no race with other servers on the machine.
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    writer = os.open(fifo, os.O_WRONLY)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "720x1280x24", "-noreset",
                             "-nolisten", "tcp"], pass_fds=(writer,), stdout=log, stderr=log)
    os.close(writer)
    os.set_blocking(reader, True)
    number = os.read(reader, 32).decode().strip()
    os.close(reader)
    if not number:
        sys.exit("Xvfb did not start: " + open(os.path.join(work, "xvfb.log")).read())
    return xvfb, ":" + number


def find_window(pid, env, log):
    deadline = time.monotonic() + 45
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--name", "^zigbeat$"],
                               env=env, capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    sys.exit("no zigbeat window appeared:\n" + open(log).read())


def cpu_seconds(pid, thread=None):
    """CPU time of the process, or of one of its threads (the main thread's id is the pid)."""
    path = f"/proc/{pid}/task/{thread}/stat" if thread else f"/proc/{pid}/stat"
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(sender, game, env, presses, idle_seconds):
    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "game.log")
        with open(log, "w") as out:
            proc = subprocess.Popen([game, "--data-dir", os.path.join(work, "data"), "--seed", "1", "--no-ads"],
                                    env=env, stdout=subprocess.DEVNULL, stderr=out)
        try:
            window = find_window(proc.pid, env, log)
            # The boot screen hands over to the menu, whose opening slide runs for some seconds.
            time.sleep(float(os.environ.get("SETTLE_SECONDS", "3")))
            cpu_before, main_before = cpu_seconds(proc.pid), cpu_seconds(proc.pid, proc.pid)
            wall_before = time.monotonic()
            time.sleep(idle_seconds)
            wall = time.monotonic() - wall_before
            idle_cpu = ((cpu_seconds(proc.pid) - cpu_before) / wall,
                        (cpu_seconds(proc.pid, proc.pid) - main_before) / wall)
            sent = subprocess.run([sender, window, str(presses)], env=env, check=True,
                                  capture_output=True, text=True).stdout.split()
            time.sleep(0.5)
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=10)
        stamps = [int(m.group(1)) for m in map(PATTERN.search, open(log)) if m]
    if len(stamps) != len(sent):
        sys.exit(f"{game}: {len(sent)} presses sent but {len(stamps)} stamped")
    delays = sorted((stamp - int(at)) / 1e6 for stamp, at in zip(stamps, sent))
    if os.environ.get("DELAYS_FILE"):
        with open(os.environ["DELAYS_FILE"], "a") as f:
            f.write(game + " " + " ".join(f"{d:.3f}" for d in delays) + "\n")
    return delays, idle_cpu


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--benchmark")]  # scripts/bench's flags
    if len(args) < 2:
        sys.exit(__doc__)
    sender, games = args[0], args[1:]
    presses = int(os.environ.get("PRESSES", "300"))
    idle_seconds = float(os.environ.get("IDLE_SECONDS", "10"))
    rounds = int(os.environ.get("ROUNDS", "1"))
    with tempfile.TemporaryDirectory() as work:
        xvfb, display = start_xvfb(work)
        env = dict(os.environ, DISPLAY=display, ZIGBEAT_PRESS_REPORT="1")
        try:
            for _ in range(rounds):
                for game in games:
                    delays, idle_cpu = measure(sender, game, env, presses, idle_seconds)
                    p95 = delays[min(len(delays) - 1, round(0.95 * (len(delays) - 1)))]
                    print(f"{game}: {len(delays)} presses, press to stamp median "
                          f"{statistics.median(delays):.2f} ms, p95 {p95:.2f} ms, worst "
                          f"{delays[-1]:.2f} ms, best {delays[0]:.2f} ms; menu at rest "
                          f"{100 * idle_cpu[0]:.1f} % of a core (main thread "
                          f"{100 * idle_cpu[1]:.1f} %)", flush=True)
        finally:
            xvfb.terminate()
            xvfb.wait(timeout=10)


if __name__ == "__main__":
    main()
