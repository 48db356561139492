# Sourced by the window tests (bash, set -euo pipefail). Gives each test its own work
# folder, its own X server on a free display and the search for its own game's window.
#
#   xvfb_setup            makes $work (a fresh temp folder) and traps its clean-up: on exit
#                         the game ($game_pid) and the server ($xvfb_pid) are killed and
#                         $work is removed
#   xvfb_start            starts Xvfb on a free display and exports DISPLAY
#   xvfb_find_window P L  prints the window of the game with process id P (L: its log, shown
#                         if it exits first); fails with one line if no window appears
#   xvfb_close_window W P closes window W as a window manager does and waits for the game P
#                         to exit; fails if it does not

# In a sanitizer build the desktop's own libraries (X, GL, dbus, sound drivers) leave
# allocations at exit that are not ours; the unit tests check our own memory.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

xvfb_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

xvfb_cleanup() {
  [ -n "${game_pid:-}" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

xvfb_setup() {
  work=$(mktemp -d)
  trap xvfb_cleanup EXIT
}

# Xvfb picks a free display itself and writes its number to a pipe once it accepts clients
# (-displayfd). Choosing a number here by looking for lock files races every other window
# test on the machine: two tests take the same number, the second server fails, and both
# games share one screen, where each test finds and closes the other's window.
#
# -noreset: by default an X server resets itself when its last client leaves, and a client
# that connects during the reset is dropped at once. The check below is such a last client,
# so without it the game, started right after, now and then found "no display" (under load,
# where the reset takes longest). A desktop's server never resets under its clients either.
xvfb_start() {
  # A server started beside many others may announce its display before it takes clients:
  # it counts only once a client has talked to it, else it is started again.
  local attempt n
  for attempt in 1 2 3; do
    rm -f "$work/displayfd"
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 720x1280x24 -nolisten tcp -noreset 3>"$work/displayfd" \
      >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    n=""
    read -r -t 60 n <"$work/displayfd" || true
    if [ -n "$n" ]; then
      for _ in $(seq 50); do
        DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && { export DISPLAY=":$n"; return 0; }
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  echo "Xvfb did not start:"; cat "$work/xvfb.log"; return 1
}

# Only this game's own window counts (by its process id and title), never another game's,
# and only once it is mapped (a click or key sent before would go nowhere). The wait ends as
# soon as the window is there or the game has gone; under a heavy load the
# window may take a while, so it is bounded by a generous deadline, not a count of tries.
xvfb_find_window() {
  local pid="$1" log="$2" wid=""
  local deadline=$((SECONDS + 45))
  while [ $SECONDS -lt $deadline ]; do
    wid=$(xdotool search --all --onlyvisible --pid "$pid" --name '^zigbeat$' 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "zigbeat exited early:" >&2; cat "$log" >&2; xvfb_report >&2; return 1; }
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "no zigbeat window appeared" >&2; cat "$log" >&2; return 1; }
  echo "$wid"
}

# What a failing test says of its X server: alive or not, reachable or not, and its log.
xvfb_report() {
  local state="gone"
  kill -0 "${xvfb_pid:-0}" 2>/dev/null && state="running"
  DISPLAY="${DISPLAY:-}" xdotool getdisplaygeometry >/dev/null 2>&1 && state="$state, answering" ||
    state="$state, not answering"
  echo "the X server on ${DISPLAY:-(none)} (pid ${xvfb_pid:-?}): $state"
  cat "$work/xvfb.log"
}

xvfb_close_window() {
  local wid="$1" pid="$2"
  "$xvfb_lib_dir/close_window.py" "$wid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "zigbeat did not exit after the window closed"
    return 1
  fi
}
