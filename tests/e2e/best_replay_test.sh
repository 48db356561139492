#!/usr/bin/env bash
# The best game of a level, kept as a replay: a --play game that heads its level's records
# is written to <data dir>/best/ID.replay and --replay-best ID replays it to the game's own
# line; a worse game leaves it as it was, a better one replaces it; the game's record is in
# the store's table; a level of the player's own (an imported song) has its records and its
# best game too; a level without a kept game is one line and exit 1.
set -euo pipefail
game="$1"
play_tests="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
data="$work/data"
timings='s/,"frame_ms_max":[0-9.]*,"load_ms_max":[0-9.]*//'
sql() {  # one query on the data folder's store, one line per row
  python3 -c 'import sqlite3, sys
for row in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]): print(*row)' "$data/progress.db" "$1"
}

# A game that falls early (its start tap, then nothing), then a perfect one, then the early
# fall again.
printf 'at 4.0 space\n' >"$work/fall.script"
play() {  # level, name of the take, more arguments
  local level="$1" take="$2"
  shift 2
  "$game" --headless --play "$level" --no-ads --seed 3 --data-dir "$data" "$@" \
    >"$work/$take.line" 2>"$work/$take.err" || { cat "$work/$take.err"; fail "$take did not play"; }
  sed "$timings" "$work/$take.line" >"$work/$take.expected"
}
replay_best() {  # level, name of the take whose line it must give
  "$game" --replay-best "$1" --data-dir "$data" >"$work/best.line" 2>"$work/best.err" ||
    { cat "$work/best.err"; fail "--replay-best $1 failed after $2"; }
  cmp -s "$work/best.line" "$work/$2.expected" ||
    fail "--replay-best $1 gives $(cat "$work/best.line"), not the line of $2: $(cat "$work/$2.expected")"
}

play 1 fall --script "$work/fall.script"
grep -q '"result":"die"' "$work/fall.line" || fail "the first game did not fall: $(cat "$work/fall.line")"
[ -f "$data/best/1.replay" ] || fail "the level's first game was not kept"
replay_best 1 fall

play 1 perfect --autoplay
grep -q '"result":"win"' "$work/perfect.line" || fail "the bot did not win"
replay_best 1 perfect
cp "$data/best/1.replay" "$work/kept.replay"

play 1 worse --script "$work/fall.script"
cmp -s "$data/best/1.replay" "$work/kept.replay" || fail "a worse game replaced the best one"
replay_best 1 perfect
ls "$data/best" | grep -qv '^1.replay$' && fail "a dropped game left a file: $(ls "$data/best")"

# Every game is a row of the records table, newest last.
rows=$(sql "SELECT count(*) FROM game_records WHERE level = 1")
[ "$rows" = 3 ] || fail "the records table holds $rows games of level 1, not 3"
[ "$(sql "SELECT win FROM game_records ORDER BY id")" = "$(printf '0\n1\n0')" ] ||
  fail "the records are not the three games in order"

# A level of the player's own.
"$play_tests/short_song.py" "$work/drum loop.wav"
"$game" --import "$work/drum loop.wav" --name "Drum Loop" --data-dir "$data" \
  >"$work/import.log" 2>&1 || { cat "$work/import.log"; fail "the import failed"; }
own=$(sed -n 's/^imported level \([0-9][0-9]*\):.*/\1/p' "$work/import.log")
[ -n "$own" ] || fail "the import named no level: $(cat "$work/import.log")"
play "$own" own --autoplay
replay_best "$own" own
[ "$(sql "SELECT count(*) FROM game_records WHERE level = $own")" = 1 ] ||
  fail "the player's level has no record"

code=0
"$game" --replay-best 2 --data-dir "$data" >"$work/none.out" 2>"$work/none.err" || code=$?
[ "$code" = 1 ] && [ "$(wc -l <"$work/none.err")" = 1 ] && grep -q "no best game of level 2" "$work/none.err" ||
  fail "--replay-best of a level without one: exit $code, $(cat "$work/none.err")"
echo "best replay test passed"
