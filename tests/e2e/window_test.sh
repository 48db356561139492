#!/usr/bin/env bash
# A real window: start zigbeat under Xvfb, click into it, take a screenshot with
# ImageMagick's import, check it is not blank, close the window and expect a clean exit.
# Its sound goes to ALSA only, on a card that is not there (as on a machine without sound):
# the game says so in one line, and ALSA's library adds none of its own.
set -euo pipefail
game="$1"
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup
xvfb_start

ALSOFT_DRIVERS=alsa ALSA_CARD=zigbeat-no-such-card \
  "$game" --data-dir "$work/data" --seed 1 >"$work/game.log" 2>&1 &
game_pid=$!
wid=$(xvfb_find_window "$game_pid" "$work/game.log")

xdotool mousemove --window "$wid" 270 480 click 1
# The first frames may take a while on a slow machine: look until the window shows more
# than one flat colour.
deviation=0
for _ in $(seq 40); do
  import -window root "$work/shot.png"
  deviation=$(/usr/bin/identify -format '%[fx:standard_deviation]' "$work/shot.png")
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' && break
  sleep 0.5
done
echo "screenshot standard deviation: $deviation"
awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' || { echo "the window looks blank"; exit 1; }

# Closing the window (as a window manager does) ends the game cleanly.
xvfb_close_window "$wid" "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=""
cat "$work/game.log"
[ "$status" -eq 0 ] || { echo "zigbeat exited with $status"; exit 1; }
[ "$(grep -c 'no audio device: sound is off' "$work/game.log")" -eq 1 ] ||
  { echo "expected one line saying that sound is off"; exit 1; }
! grep -q '^ALSA lib' "$work/game.log" || { echo "ALSA's library wrote lines of its own"; exit 1; }
echo "window test passed"
