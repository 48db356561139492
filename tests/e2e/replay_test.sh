#!/usr/bin/env bash
# Replays: a recorded headless game played again gives its JSON line byte for byte (a first
# run's and a returning player's, whose store values are in the file); the committed
# recordings replay to their committed lines; the player's own store is not touched; bad
# files and bad command lines stop with one line and exit 1 and 2.
set -euo pipefail
game="$1"
fixtures="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# Recorded and replayed: the first run on a fresh store with the ad network filling, then a
# second without ads on the store the first left.
ads_first=--ads=fill
ads_again=--no-ads
for take in first again; do
  ads_var="ads_$take"
  "$game" --headless --play 1 --autoplay --seed 9 --data-dir "$work/data" "${!ads_var}" \
    --record "$work/$take.replay" >"$work/$take.recorded" 2>"$work/$take.err" ||
    { cat "$work/$take.err"; fail "the recorded run ($take) failed"; }
  grep -q '"result":"win"' "$work/$take.recorded" || fail "the recorded run ($take) was not won"
  ZIGBEAT_DATA_DIR="$work/replay-data" "$game" --replay "$work/$take.replay" \
    >"$work/$take.replayed" 2>"$work/$take.err" ||
    { cat "$work/$take.err"; fail "the replay ($take) failed"; }
  cmp "$work/$take.recorded" "$work/$take.replayed" ||
    fail "the replay ($take) gives another line: $(cat "$work/$take.replayed")"
  [ "end $(grep -o '"frames":[0-9]*' "$work/$take.recorded" | cut -d: -f2) $(cat "$work/$take.recorded")" = \
    "$(tail -n1 "$work/$take.replay")" ] || fail "the file's end line is not the run's line"
done
# Recording a headless game does not change it: the plain run's line, less its timings.
"$game" --headless --play 1 --autoplay --seed 9 --data-dir "$work/plain-data" 2>/dev/null |
  sed 's/,"frame_ms_max":[0-9.]*,"load_ms_max":[0-9.]*//' >"$work/plain.line"
cmp "$work/plain.line" "$work/first.recorded" ||
  fail "recording changed the game: $(cat "$work/plain.line") / $(cat "$work/first.recorded")"
grep -q '^store 1 Key Open Game$' "$work/again.replay" || fail "the second run's store is not recorded"
grep -q '^ads fill$' "$work/first.replay" && grep -q '^ads off$' "$work/again.replay" ||
  fail "the runs' ad modes are not recorded"
[ ! -e "$work/replay-data" ] || fail "a replay wrote a progress store"

# The committed recordings: one from a window (measured frame times, clicks and keys,
# a returning player's store, no ads), one headless from a script (ads filling).
count=0
for replay in "$fixtures"/*.replay; do
  "$game" --replay "$replay" >"$work/fixture.out" 2>"$work/fixture.err" ||
    { cat "$work/fixture.err"; fail "$replay does not replay"; }
  cmp "$work/fixture.out" "${replay%.replay}.json" ||
    fail "$replay gives $(cat "$work/fixture.out"), not $(cat "${replay%.replay}.json")"
  count=$((count + 1))
done
[ "$count" -ge 2 ] || fail "the committed recordings are missing from $fixtures"

# The steady line is a condition of the run, so the header carries it: a game of taps 40 ms
# late and early in turn on level 4 (which lose without it) is recorded on it and replays to
# its win; the same taps recorded without it die, and the steady line's header line alone
# makes that file play on it (so it ends otherwise than its recording).
assets="$(cd "$fixtures/../../.." && pwd)/assets"
awk '/^[0-9.]/ { off = n ? (n % 2 ? 0.04 : -0.04) : 0; printf "at %.6f space\n", 9 + $1 + off; n++ }' \
  "$assets/taps/4.taps" >"$work/offbeat.script"
for line in steady plain; do
  option=$([ "$line" = steady ] && echo --steady-line || true)
  # shellcheck disable=SC2086
  "$game" --headless --play 4 --no-ads --seed 3 --frames 20000 --script "$work/offbeat.script" \
    --data-dir "$work/$line-data" $option --record "$work/$line.replay" >"$work/$line.recorded" \
    2>"$work/$line.err" || { cat "$work/$line.err"; fail "the $line recording failed"; }
done
grep -q '"result":"win".*"steady_line":true' "$work/steady.recorded" ||
  fail "off-beat taps on the steady line: $(cat "$work/steady.recorded")"
grep -q '"result":"die"' "$work/plain.recorded" || fail "off-beat taps: $(cat "$work/plain.recorded")"
grep -q '^store 1 Key Steady Line$' "$work/steady.replay" ||
  fail "the steady line is not in the header: $(grep -v '^[0-9]' "$work/steady.replay" | head -n 12)"
! grep -q 'Key Steady Line' "$work/plain.replay" || fail "a plain game's header has the steady line"
"$game" --replay "$work/steady.replay" >"$work/steady.replayed" 2>"$work/steady.err" ||
  { cat "$work/steady.err"; fail "the steady line's recording does not replay"; }
cmp "$work/steady.recorded" "$work/steady.replayed" ||
  fail "the steady line's replay: $(cat "$work/steady.replayed")"
sed '/^map /a store 1 Key Steady Line' "$work/plain.replay" >"$work/header-only.replay"
"$game" --replay "$work/header-only.replay" >"$work/header-only.out" 2>/dev/null || true
grep -q '"result":"unfinished".*"steady_line":true' "$work/header-only.out" ||
  fail "the header's steady line is not played on: $(cat "$work/header-only.out")"

# Bad files: exit 1 and one line that names the file.
expect_bad() {  # file, words of the message
  local file="$1" words="$2" code=0
  "$game" --replay "$file" >"$work/bad.out" 2>"$work/bad.err" || code=$?
  [ "$code" = 1 ] || fail "--replay $file exits $code, not 1"
  [ "$(wc -l <"$work/bad.err")" = 1 ] || fail "--replay $file says: $(cat "$work/bad.err")"
  grep -qF "$file" "$work/bad.err" && grep -qF "$words" "$work/bad.err" ||
    fail "--replay $file says: $(cat "$work/bad.err")"
}
printf 'not a replay\n' >"$work/text.replay"
expect_bad "$work/text.replay" "not a replay file"
sed '1s/.*/zigbeat replay 9/' "$work/first.replay" >"$work/newer.replay"
expect_bad "$work/newer.replay" "replay format 9 is newer"
head -n 20 "$work/first.replay" >"$work/short.replay"
expect_bad "$work/short.replay" "truncated"
head -c -40 "$work/first.replay" >"$work/cut.replay"
expect_bad "$work/cut.replay" "truncated"
expect_bad "$work/none.replay" "cannot be read"
# A replay that ends otherwise than its recording prints its own line and says so.
sed '$s/"stars":3/"stars":2/' "$work/first.replay" >"$work/other.replay"
code=0
"$game" --replay "$work/other.replay" >"$work/other.out" 2>"$work/other.err" || code=$?
[ "$code" = 1 ] && cmp -s "$work/other.out" "$work/first.recorded" &&
  grep -q "ended otherwise than the recorded game" "$work/other.err" ||
  fail "a replay that ends otherwise: exit $code, $(cat "$work/other.err")"

# Bad command lines: exit 2.
for args in "--replay" "--play 1 --replay $work/first.replay" "--headless --record $work/x.replay" \
  "--replay $work/first.replay --seed 4"; do
  code=0
  # shellcheck disable=SC2086
  "$game" $args >/dev/null 2>&1 || code=$?
  [ "$code" = 2 ] || fail "zigbeat $args exits $code, not 2"
done
echo "replays give their recorded lines"
