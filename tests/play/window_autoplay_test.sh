#!/usr/bin/env bash
# A level played by the bot in a real window under Xvfb, at the display's pace, from the
# boot screen to its end screen: the game prints its result line when the end screen shows;
# it must be a 3-star win. Then the window is closed and the game must exit cleanly.
set -euo pipefail
game="$1"
e2e="$2"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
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

wid=$(xdotool search --name '^zigbeat$' 2>/dev/null | head -n1 || true)
[ -n "$wid" ] || { echo "no zigbeat window"; exit 1; }
"$e2e/close_window.py" "$wid"
for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game_pid" 2>/dev/null; then echo "zigbeat did not exit after the window closed"; exit 1; fi
status=0
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || { echo "zigbeat exited with $status"; cat "$work/err.log"; exit 1; }
echo "window autoplay test passed"
