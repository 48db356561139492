#!/usr/bin/env bash
# A level played by the bot in a real window under Xvfb, at the display's pace, from the
# boot screen to its end screen: the game prints its result line when the end screen shows;
# it must be a 3-star win. Then the window is closed and the game must exit cleanly.
set -euo pipefail
game="$1"
e2e="$2"
source "$e2e/xvfb_lib.sh"
xvfb_setup
xvfb_start

"$game" --play 1 --autoplay --no-ads --data-dir "$work/data" --seed 1 >"$work/out.log" 2>"$work/err.log" &
game_pid=$!
# Level 1 lasts about 70 seconds of play.
for _ in $(seq 1500); do
  grep -q '"result"' "$work/out.log" 2>/dev/null && break
  kill -0 "$game_pid" 2>/dev/null || { echo "zigbeat exited early:"; cat "$work/err.log"; exit 1; }
  sleep 0.1
done
cat "$work/out.log"
grep -q '"result":"win","stars":3' "$work/out.log" || { echo "no 3-star win"; cat "$work/err.log"; exit 1; }

wid=$(xvfb_find_window "$game_pid" "$work/err.log")
xvfb_close_window "$wid" "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || { echo "zigbeat exited with $status"; cat "$work/err.log"; exit 1; }
echo "window autoplay test passed"
