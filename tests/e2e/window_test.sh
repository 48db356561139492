#!/usr/bin/env bash
# A real window: start zigbeat under Xvfb, click into it, take a screenshot with
# ImageMagick's import, check it is not blank, close the window and expect a clean exit.
set -euo pipefail
game="$1"
# In a sanitizer build the desktop's own libraries (X, GL, dbus, sound drivers) leave
# allocations at exit that are not ours; the unit tests check our own memory.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
cleanup() {
  [ -n "${game_pid:-}" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 720x1280x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

"$game" --data-dir "$work/data" --seed 1 >"$work/game.log" 2>&1 &
game_pid=$!
wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --name '^zigbeat$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  kill -0 "$game_pid" 2>/dev/null || { echo "zigbeat exited early:"; cat "$work/game.log"; exit 1; }
  sleep 0.1
done
[ -n "$wid" ] || { echo "no zigbeat window appeared"; cat "$work/game.log"; exit 1; }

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
"$(dirname "$0")/close_window.py" "$wid"
for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game_pid" 2>/dev/null; then echo "zigbeat did not exit after the window closed"; exit 1; fi
status=0
wait "$game_pid" || status=$?
game_pid=""
cat "$work/game.log"
[ "$status" -eq 0 ] || { echo "zigbeat exited with $status"; exit 1; }
echo "window test passed"
