#!/usr/bin/env python3
"""Writes a short drum loop as a WAV file: a level's song for the window tests.

short_song.py FILE [SECONDS]

120 beats a minute, a kick on the odd beats, a snare on the even ones and a hi-hat on
every off-beat: attacks the song import finds at once. Just over the 20 s the import asks
of a song (22 s unless told otherwise), so a level of it plays in well under half a minute.
"""
import math
import random
import struct
import sys
import wave

RATE = 22050
BEAT = 0.5  # seconds: 120 beats a minute


def decaying(seconds, decay, sample):
    return [sample(t / RATE) * math.exp(-decay * t / RATE) for t in range(int(seconds * RATE))]


def main():
    path = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 22
    rng = random.Random(1)  # the same song every time
    def kick_wave(s):  # a sine falling from 140 Hz to 50 Hz
        return 0.9 * math.sin(2 * math.pi * (50 + 90 * math.exp(-30 * s)) * s)

    kick = decaying(0.3, 9, kick_wave)
    snare = decaying(0.2, 18, lambda s: 0.5 * rng.uniform(-1, 1))
    hat = decaying(0.05, 60, lambda s: 0.15 * rng.uniform(-1, 1))
    total = int(seconds * RATE)
    mix = [0.0] * total

    def add(at, sound):
        start = int(at * RATE)
        for k, v in enumerate(sound[: max(0, total - start)]):
            mix[start + k] += v

    beat = 0
    while beat * BEAT < seconds:
        add(beat * BEAT, kick if beat % 2 == 0 else snare)
        add(beat * BEAT + BEAT / 2, hat)
        beat += 1
    peak = max(abs(v) for v in mix) or 1
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(32000 * v / peak)) for v in mix))


if __name__ == "__main__":
    main()
