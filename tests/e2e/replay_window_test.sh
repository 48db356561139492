#!/usr/bin/env bash
# A game recorded in a real window (under Xvfb) replays headless to the line the window
# printed: the window's measured frame times, its clicks and its keys are all in the file.
# The game is left unfinished by closing the window a few seconds into the level.
set -euo pipefail
game="$1"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ALSOFT_DRIVERS=null
work=$(mktemp -d)
cleanup() {
  [ -n "${game_pid:-}" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for n in $(seq 141 190); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 720x1280x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# A returning player: the first run's defaults are in the store (and so in the file).
"$game" --headless --play 1 --frames 200 --data-dir "$work/data" >/dev/null 2>&1
"$game" --play 1 --data-dir "$work/data" --record "$work/window.replay" >"$work/line" \
  2>"$work/game.log" &
game_pid=$!
wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --name '^zigbeat$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  kill -0 "$game_pid" 2>/dev/null || { echo "zigbeat exited early:"; cat "$work/game.log"; exit 1; }
  sleep 0.1
done
[ -n "$wid" ] || { echo "no zigbeat window appeared"; cat "$work/game.log"; exit 1; }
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
"$game" --replay "$work/window.replay" >"$work/replayed" 2>"$work/replay.log" ||
  { cat "$work/replay.log"; exit 1; }
cmp "$work/line" "$work/replayed" ||
  { echo "window: $(cat "$work/line") / replay: $(cat "$work/replayed")"; exit 1; }
echo "the window's game replays to $(cat "$work/replayed")"
