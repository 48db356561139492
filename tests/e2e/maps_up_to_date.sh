#!/usr/bin/env bash
# The committed level file and maps are what the pipeline makes from the committed
# descriptors and tap lists: rebuild them into a scratch copy and compare byte for byte.
set -euo pipefail
build_maps="$1"
game="$2"
assets="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/assets"
# The songs too: the track builder runs on the song's clock while it plays.
cp -r "$assets/songs" "$assets/taps" "$assets/templates" "$assets/Musics" "$work/assets/"
"$build_maps" --assets "$work/assets" --game "$game"
diff -q "$assets/levels.json" "$work/assets/levels.json"
# A designer's backups (ID.json.bak) and unfinished temporaries are not content.
diff -rq -x '*.bak' -x '*.tmp' "$assets/Maps" "$work/assets/Maps"
echo "levels.json and every map match a fresh build"
