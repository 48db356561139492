#!/usr/bin/env bash
# The desktop entry and the level file's MIME type: both pass their validators
# (desktop-file-validate, xmllint), shared-mime-info builds a database in which *.zigbeat is
# the game's type, and the entry opens that type and every audio type the import reads with
# "zigbeat %f".
set -euo pipefail
packaging="$1"
desktop="$packaging/zigbeat.desktop"
mime="$packaging/zigbeat-level.xml"
fail() { echo "$*"; exit 1; }

desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
xmllint --noout "$mime" || fail "xmllint refuses $mime"
[[ "$(xmllint --xpath 'namespace-uri(/*)' "$mime")" == \
  "http://www.freedesktop.org/standards/shared-mime-info" ]] || fail "$mime is no shared-mime-info file"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$tmp/mime/packages/"
cp "$mime" "$tmp/mime/packages/zigbeat.xml"
update-mime-database "$tmp/mime" >/dev/null 2>&1 || fail "update-mime-database refuses $mime"
grep -qx "50:application/x-zigbeat-level:\*.zigbeat" "$tmp/mime/globs2" ||
  fail "*.zigbeat is not application/x-zigbeat-level in the database built from $mime"

grep -qx "Exec=zigbeat %f" "$desktop" || fail "$desktop does not run zigbeat %f"
types="$(sed -n 's/^MimeType=//p' "$desktop")"
# The type of each file the game opens, as the database names it: the entry lists one of them.
for ext in zigbeat ogg oga flac wav mp3 opus; do
  found=0
  for type in $(sed -n "s/^[0-9]*:\([^:]*\):\*\.$ext\$/\1/p" "$tmp/mime/globs2"); do
    [[ ";$types" == *";$type;"* ]] && found=1
  done
  [[ $found == 1 ]] || fail "$desktop opens no type of *.$ext (MimeType=$types)"
done
echo "desktop entry and MIME type valid; the entry opens level files and songs"
