#!/bin/sh
# What the game says when it cannot start, before anything starts: with no display, or one
# that cannot be reached, one line naming --headless (no line of SDL's, of the sound library's,
# nor the warning that sound is off); with --play naming a level that is not there, one line
# naming the levels there are, windowed (before the display is looked at) or headless. Each
# exits 1 at once, instead of running unseen in SDL's invisible fallback or opening the menu.
set -u
game="$1"
assets="$2"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
err="$data/stderr"
failed=0

# check NAME PATTERN DISPLAY ARGS...: exit 1 and stderr one line that matches PATTERN.
check() {
  name="$1" pattern="$2" display="$3"
  shift 3
  if [ -n "$display" ]; then
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY="$display" \
      timeout 20 "$game" --assets "$assets" --data-dir "$data/store" "$@" 2>"$err" >/dev/null </dev/null
  else
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
      timeout 20 "$game" --assets "$assets" --data-dir "$data/store" "$@" 2>"$err" >/dev/null </dev/null
  fi
  status=$?
  lines=$(wc -l <"$err")
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q "^zigbeat: error: .*$pattern" "$err"; then
    echo "$name: expected exit 1 and one line matching '$pattern', got exit $status and $lines lines:"
    cat "$err"
    failed=1
  else
    echo "$name: $(cat "$err")"
  fi
}

check "no display" "no display.*--headless" ""
# No X server listens on this display number.
check "an unreachable display" "the display :65000 (DISPLAY) cannot be reached.*--headless" ":65000"
check "--play with no such level, windowed" "--play 999: there is no level 999; the levels are 1 to [0-9]*$" "" --play 999
check "--play with no such level, headless" "--play 9: there is no level 9; the levels are 1 to [0-9]*$" "" --headless --play 9
[ "$failed" -eq 0 ] || exit 1
echo "each start that cannot go on: exit 1 with one line"
