#!/usr/bin/env bash
# A game recorded in a real window (under Xvfb) replays headless to the line the window
# printed: the window's measured frame times, its clicks and its keys are all in the file.
# The game is left unfinished by closing the window a few seconds into the level.
set -euo pipefail
game="$1"
export ALSOFT_DRIVERS=null
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup
xvfb_start

# A returning player: the first run's defaults are in the store (and so in the file).
"$game" --headless --play 1 --frames 200 --data-dir "$work/data" >/dev/null 2>&1
"$game" --play 1 --data-dir "$work/data" --record "$work/window.replay" >"$work/line" \
  2>"$work/game.log" &
game_pid=$!
wid=$(xvfb_find_window "$game_pid" "$work/game.log")
# Past the boot screen, a click starts the ball and a few keys turn it.
sleep 4
xdotool mousemove --window "$wid" 360 700 click 1
for _ in 1 2 3; do sleep 0.4; xdotool key --window "$wid" space; done
sleep 0.5
"$(dirname "$0")/close_window.py" "$wid"
status=0
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || { echo "zigbeat exited with $status"; cat "$work/game.log"; exit 1; }

grep -q '^store 1 Key Open Game$' "$work/window.replay" || { echo "the store is not recorded"; exit 1; }
grep -q '^dt window ' "$work/window.replay" || { echo "not a window's recording"; exit 1; }
grep -q ' down ' "$work/window.replay" && grep -q ' key space ' "$work/window.replay" ||
  { echo "the click and the keys are not recorded"; exit 1; }
# Each press of the window carries its game time, within the frame that took it.
"$(dirname "$0")/press_times_in_frames.py" "$work/window.replay"
"$game" --replay "$work/window.replay" >"$work/replayed" 2>"$work/replay.log" ||
  { cat "$work/replay.log"; exit 1; }
cmp "$work/line" "$work/replayed" ||
  { echo "window: $(cat "$work/line") / replay: $(cat "$work/replayed")"; exit 1; }
echo "the window's game replays to $(cat "$work/replayed")"
