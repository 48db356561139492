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

# Xvfb picks a free display itself and writes its number to a pipe once it accepts
# clients (-displayfd). Choosing a number here by looking for lock files races every
# other window test on the machine: two tests take the same number, the second server
# fails, and both games share one screen, where each test finds and closes the other's
# window.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 720x1280x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
n=""
read -r -t 60 n <"$work/displayfd" || true
[ -n "$n" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$n"

"$game" --data-dir "$work/data" --seed 1 >"$work/game.log" 2>&1 &
game_pid=$!
# Only this game's own window counts (by its process id and title), never another game's.
# The wait ends as soon as the window is there or the game has gone; under a heavy load the
# window may take a while, so it is bounded by a generous deadline, not a count of tries.
wid=""
deadline=$((SECONDS + 45))
while [ $SECONDS -lt $deadline ]; do
  wid=$(xdotool search --all --pid "$game_pid" --name '^zigbeat$' 2>/dev/null | head -n1 || true)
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
