#!/usr/bin/env bash
# F11 on a desktop with no window manager: nothing grants full screen, so the window keeps
# its size. The game takes its request back with one line and draws the frame it drew
# before, whole, in the window it has (SDL took the request as done and had the game lay out
# a frame for the whole screen, drawn clipped into the window).
set -euo pipefail
game="$1"
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup
xvfb_start

"$game" --data-dir "$work/data" --seed 1 --no-ads >"$work/game.log" 2>&1 &
game_pid=$!
wid=$(xvfb_find_window "$game_pid" "$work/game.log")
geometry() { xdotool getwindowgeometry "$wid" | awk '/Geometry/ { print $2 }'; }
size_before=$(geometry)

# shot N: the window's picture into $work/N.png. differs A B: the two differ visibly.
shot() { import -window "$wid" "$work/$1.png"; }
differs() {
  local rmse
  rmse=$(compare -metric RMSE "$work/$1.png" "$work/$2.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
  awk -v e="$rmse" 'BEGIN { exit !(e == "" || e > 0.01) }'
}

# The menu at rest: two pictures in a row alike.
shot before
deadline=$((SECONDS + 60))
while :; do
  sleep 0.5
  shot again
  differs before again || break
  mv "$work/again.png" "$work/before.png"
  [ $SECONDS -lt $deadline ] || { echo "the menu never came to rest"; exit 1; }
done

xdotool key --window "$wid" F11
deadline=$((SECONDS + 30))
until grep -q "full screen was not granted" "$work/game.log"; do
  kill -0 "$game_pid" 2>/dev/null || { echo "zigbeat exited:"; cat "$work/game.log"; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "no line about the full screen:"; cat "$work/game.log"; exit 1; }
  sleep 0.1
done
[ "$(geometry)" = "$size_before" ] || { echo "the window went from $size_before to $(geometry)"; exit 1; }
deadline=$((SECONDS + 30))
while :; do
  shot after
  differs before after || break
  [ $SECONDS -lt $deadline ] || {
    echo "after F11 the window does not show the frame it showed before (see the pictures)"
    cp "$work/before.png" "$work/after.png" "${TMPDIR:-/tmp}/" 2>/dev/null || true
    exit 1
  }
  sleep 0.2
done

xvfb_close_window "$wid" "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=""
cat "$work/game.log"
[ "$status" -eq 0 ] || { echo "zigbeat exited with $status"; exit 1; }
[ "$(grep -c "full screen was not granted" "$work/game.log")" -eq 1 ] || { echo "expected one line"; exit 1; }
echo "F11 without a window manager: the $size_before window keeps its whole frame"
