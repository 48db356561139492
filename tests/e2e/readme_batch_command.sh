#!/usr/bin/env bash
# The batch authoring commands the README and docs/ give a designer (docs/content.md) lay the
# shipped maps byte for byte: each one is run, as written, on level 1 in a scratch copy of the
# assets.
set -euo pipefail
game="$1"
source_dir="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/assets"
cp -r "$source_dir/assets/." "$work/assets/"
rm -f "$work/assets/Maps/"*.bak
mapfile -t commands < <(cat "$source_dir/README.md" "$source_dir"/docs/*.md |
  grep -o '`zigbeat --author ID --taps [^`]*`' | tr -d '`')
if [[ ${#commands[@]} -eq 0 ]]; then
  echo "neither README.md nor docs/ gives a batch authoring command"
  exit 1
fi
cd "$work"
for command in "${commands[@]}"; do
  # The docs' ID and FILE for level 1 and its shipped tap list; the scratch copy and a
  # scratch progress store in place of the designer's own.
  read -r -a args <<<"${command//ID/1}"
  args=("${args[@]//FILE/assets/taps/1.taps}")
  rm -f assets/Maps/1.json
  "$game" "${args[@]:1}" --assets assets --data-dir "$work/data" >"$work/out" 2>&1 || {
    echo "'$command' failed:"; cat "$work/out"; exit 1; }
  if ! cmp -s assets/Maps/1.json "$source_dir/assets/Maps/1.json"; then
    echo "'$command' does not lay the shipped assets/Maps/1.json byte for byte"
    exit 1
  fi
done
echo "the docs' ${#commands[@]} batch authoring commands lay the shipped map"
