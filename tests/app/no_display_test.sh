#!/bin/sh
# With no display the game says so in one line naming --headless and exits 1 at once,
# instead of running unseen in SDL's invisible fallback.
set -u
game="$1"
assets="$2"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
err="$data/stderr"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$game" --assets "$assets" \
  --data-dir "$data/store" 2>"$err" >/dev/null </dev/null
status=$?
cat "$err"
[ "$status" -eq 1 ] || { echo "expected exit 1 with no display, got $status"; exit 1; }
lines=$(grep -c "^zigbeat: error:" "$err")
[ "$lines" -eq 1 ] || { echo "expected one error line, got $lines"; exit 1; }
grep -q "no display.*--headless" "$err" || { echo "the line names neither the display nor --headless"; exit 1; }
echo "no display: exit 1 with one line"
