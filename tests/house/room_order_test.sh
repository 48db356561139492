#!/usr/bin/env bash
# The rooms stand in one order (src/README.md): a room includes only itself and rooms
# below it, and rooms side by side (play and menu, import and ads) include neither each
# other. Every #include "ROOM/..." of every file under src/ is checked against that order.
set -euo pipefail
src="$1"
declare -A rank=([platform]=0 [audio]=1 [data]=2 [track]=3 [ads]=4 [import]=4
                 [play]=5 [menu]=5 [boot]=6 [app]=7)
faults=0
while IFS= read -r file; do
  room="${file#"$src"/}"
  room="${room%%/*}"
  [ -n "${rank[$room]:-}" ] || { echo "$file: in no room of the order"; faults=$((faults + 1)); continue; }
  while IFS= read -r included; do
    [ -n "$included" ] || continue
    other="${included%%/*}"
    [ -n "${rank[$other]:-}" ] || continue  # not a room: a library's header
    [ "$other" = "$room" ] && continue
    if [ "${rank[$other]}" -ge "${rank[$room]}" ]; then
      echo "$file: the $room room includes \"$included\" of the $other room, which does not stand below it"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "$faults" -gt 0 ]; then
  echo "$faults include(s) against the room order"
  exit 1
fi
echo "every include of $src keeps the room order"
