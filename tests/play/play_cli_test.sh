#!/usr/bin/env bash
# The command line of a direct play run: a headless autoplayed level prints one JSON line
# with every field and exits 0; a level the catalogue lacks, or one without its map, exits
# 1 with one error line naming it.
set -euo pipefail
game="$1"
assets="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$game" --play 1 --autoplay --headless --no-ads --seed 1 --data-dir "$work/data" >"$work/out" 2>"$work/err"
[ "$(wc -l <"$work/out")" -eq 1 ] || { echo "expected one line:"; cat "$work/out"; exit 1; }
python3 - "$work/out" <<'PY'
import json, sys
line = json.load(open(sys.argv[1]))
keys = ["level", "result", "stars", "perfect", "great", "good", "none", "percent", "diamonds",
        "taps", "frames", "frame_ms_max", "load_ms_max", "accuracy", "mean_error_ms",
        "sd_error_ms"]
assert list(line) == keys, list(line)
assert line["level"] == 1 and line["result"] == "win" and line["stars"] == 3, line
assert line["perfect"] + line["great"] + line["good"] + line["none"] == line["taps"] - 1, line
assert 0 <= line["accuracy"] <= 100 and line["sd_error_ms"] >= 0, line
PY

status=0
"$game" --play 99 --headless --data-dir "$work/data" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || { echo "--play 99 exited with $status"; exit 1; }
[ "$(grep -c 'error' "$work/err")" -eq 1 ] && grep -q -- '--play 99: there is no level 99; the levels are 1 to' "$work/err" ||
  { echo "no single line for level 99:"; cat "$work/err"; exit 1; }

cp -r "$assets" "$work/assets"
rm "$work/assets/Maps/2.json"
status=0
"$game" --play 2 --autoplay --headless --assets "$work/assets" --data-dir "$work/data" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || { echo "a level without a map exited with $status"; exit 1; }
[ "$(grep -c 'error' "$work/err")" -eq 1 ] && grep -q 'level 2: level has no map Maps/2.json' "$work/err" ||
  { echo "no single line for the missing map:"; cat "$work/err"; exit 1; }
[ ! -s "$work/out" ] || { echo "a failed run printed a result"; exit 1; }
echo "play command line test passed"
