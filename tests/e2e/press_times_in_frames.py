#!/usr/bin/env python3
"""Checks a window's recording: every press carries a game time within its own frame.

The world's clock adds each frame's time (cut at 1/3 s, as a float) to the time before; a
press recorded in frame n must lie in (time of frame n-1, time of frame n]. A recording made
with the ad network on has frames in which the game's time stands still: not checked here.

Usage: press_times_in_frames.py REPLAY
"""
import struct
import sys


def as_float(x):
    return struct.unpack("f", struct.pack("f", x))[0]


header_dt, frames, ads = None, {}, None
for line in open(sys.argv[1]):
    words = line.split()
    if not words:
        continue
    if words[0] == "dt":
        header_dt = float(words[2])
    elif words[0] == "ads":
        ads = words[1]
    elif words[0].isdigit():
        frames[int(words[0])] = (float(words[1]), words[2:])
if ads != "off":
    sys.exit(f"{sys.argv[1]}: recorded with ads {ads}; press times are checked without ads")

time, presses, wrong = 0.0, 0, []
for n in range(1, max(frames, default=0) + 1):
    dt, words = frames.get(n, (header_dt, []))
    before, time = time, time + as_float(min(dt, 1 / 3))
    for i, word in enumerate(words):
        if word == "down":
            at = float(words[i + 1])
        elif word == "key":
            at = float(words[i + 2])
        else:
            continue
        presses += 1
        if not before < at <= time:
            wrong.append(f"frame {n}: press at {at}, the frame runs from {before} to {time}")
if not presses:
    sys.exit(f"{sys.argv[1]}: no presses recorded")
if wrong:
    sys.exit("presses outside their frames:\n" + "\n".join(wrong))
print(f"{presses} presses, each within its frame")
