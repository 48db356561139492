#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed game headless: it must
# find its assets from its own place (no --assets, no ZIGBEAT_ASSETS) and boot. The licences
# go with it.
set -euo pipefail
build_dir="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build_dir" --prefix "$tmp/prefix" >/dev/null
for f in bin/zigbeat share/zigbeat/assets/levels.json share/zigbeat/assets/Maps/1.json \
         share/applications/zigbeat.desktop share/mime/packages/zigbeat.xml share/icons/hicolor/scalable/apps/zigbeat.svg \
         share/doc/zigbeat/copyright; do
  [[ -e "$tmp/prefix/$f" ]] || { echo "not installed: $f"; exit 1; }
done
# The copyright file names the licences of the game, the soundfont and the font.
for licence in "License: zigbeat" "License: MIT" "License: bitstream-vera" "FluidR3" "DejaVu"; do
  grep -q "$licence" "$tmp/prefix/share/doc/zigbeat/copyright" || {
    echo "the copyright file does not name $licence"; exit 1; }
done
[[ ! -e "$tmp/prefix/share/zigbeat/assets/taps" ]] || { echo "pipeline inputs were installed"; exit 1; }
unset ZIGBEAT_ASSETS
cd "$tmp"
"$tmp/prefix/bin/zigbeat" --headless --frames 130 --data-dir "$tmp/data" --seed 1 2>"$tmp/log" || {
  cat "$tmp/log"; exit 1; }
[[ -s "$tmp/data/progress.db" ]] || { echo "no progress store written"; cat "$tmp/log"; exit 1; }
# It reads the installed assets, not the source tree's: take one effect away and the warning
# names the installed place.
rm "$tmp/prefix/share/zigbeat/assets/Sounds/Click.ogg"
"$tmp/prefix/bin/zigbeat" --headless --frames 5 --data-dir "$tmp/data" 2>"$tmp/log" || true
grep -q "$tmp/prefix/bin/../share/zigbeat/assets/Sounds/Click.ogg" "$tmp/log" || {
  echo "the installed game did not read its installed assets:"; cat "$tmp/log"; exit 1; }
echo "installed game ran from its own assets"
