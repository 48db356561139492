#!/usr/bin/env bash
# A level played by the bot in a real window under Xvfb, at the display's pace, from the
# boot screen to its end screen: the game prints its result line when the end screen shows;
# it must be a 3-star win. Then the window is closed and the game must exit cleanly.
#
# The level is a player's own, made by the game's own import from a 22-second drum loop in
# this test's data folder, so the whole game in the window takes about half a minute.
set -euo pipefail
game="$1"
e2e="$2"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e/xvfb_lib.sh"
xvfb_setup

"$here/short_song.py" "$work/drum loop.wav"
"$game" --import "$work/drum loop.wav" --name "Drum Loop" --data-dir "$work/data" \
  >"$work/import.log" 2>&1 || { echo "the import failed:"; cat "$work/import.log"; exit 1; }
level=$(sed -n 's/^imported level \([0-9][0-9]*\):.*/\1/p' "$work/import.log")
[ -n "$level" ] || { echo "the import named no level:"; cat "$work/import.log"; exit 1; }

xvfb_start
# One game in the window, up to its result line (in $work/out.log).
play_once() {
  : >"$work/out.log"
  "$game" --play "$level" --autoplay --no-ads --data-dir "$work/data" --seed 1 \
    >"$work/out.log" 2>"$work/err.log" &
  game_pid=$!
  # The level lasts about 22 seconds of play; the deadline leaves room for a loaded machine.
  local deadline=$((SECONDS + 150))
  until grep -q '"result"' "$work/out.log" 2>/dev/null; do
    kill -0 "$game_pid" 2>/dev/null || { echo "zigbeat exited early:"; cat "$work/err.log"; exit 1; }
    [ $SECONDS -lt $deadline ] || { echo "no result line within 150 s"; cat "$work/err.log"; exit 1; }
    sleep 0.1
  done
  cat "$work/out.log"
}
close_game() {
  local wid
  wid=$(xvfb_find_window "$game_pid" "$work/err.log")
  xvfb_close_window "$wid" "$game_pid"
  status=0
  wait "$game_pid" || status=$?
  game_pid=""
  [ "$status" -eq 0 ] || { echo "zigbeat exited with $status"; cat "$work/err.log"; exit 1; }
}

# The song's clock runs on while the machine holds the game: a frame over a second apart
# (the result line's frame_ms_max) is the machine's stall, which no player survives either.
# Such a game is played again, twice at most; every other loss fails the test.
for attempt in 1 2 3; do
  play_once
  grep -q "\"level\":$level,\"result\":\"win\",\"stars\":3" "$work/out.log" && break
  stall=$(sed -n 's/.*"frame_ms_max":\([0-9.]*\).*/\1/p' "$work/out.log")
  if [ "$attempt" -lt 3 ] && awk -v m="${stall:-0}" 'BEGIN { exit !(m > 1000) }'; then
    echo "the machine held the game for $stall ms in one frame: playing again"
    close_game
    continue
  fi
  echo "no 3-star win"; cat "$work/err.log"; exit 1
done

close_game
echo "window autoplay test passed"
