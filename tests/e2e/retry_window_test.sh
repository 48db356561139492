#!/usr/bin/env bash
# A retry in a real window (under Xvfb): level 1 started with a tap, R half a second later.
# Every drawing the window shows from the key on is a play frame (its pause button shows:
# the loading cover and its dark first-load veil would lie over it), and the window then
# shows the level's start prompt again, as the first game's start showed it.
set -euo pipefail
game="$1"
watch="$2"
export ALSOFT_DRIVERS=null
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup
xvfb_start

pause_button=(-285 565 60 60)  # design units: centre and size
"$game" --play 1 --seed 1 --data-dir "$work/data" >"$work/game.log" 2>&1 &
game_pid=$!
wid=$(xvfb_find_window "$game_pid" "$work/game.log")
# The boot screen, then the first game's cover: bounded by a generous deadline.
"$watch" "$wid" 60 "${pause_button[@]}" --until-lit >/dev/null ||
  { echo "the first game's play view never showed"; cat "$work/game.log"; exit 1; }
sleep 0.5
import -window "$wid" "$work/first.png"

xdotool key --window "$wid" space
sleep 0.5
"$watch" "$wid" 3 "${pause_button[@]}" >"$work/watch" &
watch_pid=$!
for _ in $(seq 100); do grep -q ready "$work/watch" && break; sleep 0.05; done
xdotool key --window "$wid" r
wait "$watch_pid"
import -window "$wid" "$work/retried.png"
cat "$work/watch"

read -r _ drawings _ dark < <(grep drawings "$work/watch")
[ "$drawings" -gt 0 ] || { echo "the window drew nothing after R"; exit 1; }
[ "$dark" -eq 0 ] || { echo "$dark of $drawings drawings after R showed the loading cover"; exit 1; }
# The start prompt pulses: the two starts differ in its words' brightness only.
difference=$( (compare -metric RMSE "$work/first.png" "$work/retried.png" null: 2>&1 || true) |
  sed 's/.*(\(.*\))/\1/')
echo "the retried start against the first: RMSE $difference"
awk -v d="$difference" 'BEGIN { exit !(d < 0.05) }' ||
  { echo "the window does not show the level's start after R"; exit 1; }

xvfb_close_window "$wid" "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || { echo "zigbeat exited with $status"; cat "$work/game.log"; exit 1; }
echo "retry window test passed"
