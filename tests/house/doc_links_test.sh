#!/usr/bin/env bash
# Every relative link and image of README.md and docs/*.md leads to a file or folder of the
# repo, and a link to a section of a Markdown file (FILE.md#section, or #section) to one of
# its headings. Links inside code are not links; web links are not followed.
set -euo pipefail
root="$(cd "$1" && pwd)"
faults=0
fault() { echo "$1"; faults=$((faults + 1)); }

# The anchor a heading gets: lower case, punctuation dropped, spaces as hyphens.
anchors_of() {
  sed -n 's/^#\{1,6\}[[:space:]]\{1,\}\(.*\)$/\1/p' "$1" |
    tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# The targets of a Markdown file, one a line: [text](target), ![alt](target), and the src or
# href of an HTML tag; fenced code blocks and inline code left out.
targets_of() {
  awk '/^[[:space:]]*```/ { code = !code; next } !code' "$1" | sed 's/`[^`]*`//g' |
    grep -o -E '\]\([^) ]+|(src|href)="[^"]+"' |
    sed -E 's/^\]\(//; s/^(src|href)="//; s/"$//' || true
}

checked=0
for doc in "$root/README.md" "$root"/docs/*.md; do
  [ -f "$doc" ] || continue
  name="${doc#"$root"/}"
  while IFS= read -r target; do
    [ -n "$target" ] || continue
    case "$target" in http://* | https://* | mailto:*) continue ;; esac
    checked=$((checked + 1))
    path="${target%%#*}"
    section=""
    [ "$path" != "$target" ] && section="${target#*#}"
    if [ -z "$path" ]; then
      file="$doc"
    else
      file="$(cd "$(dirname "$doc")" && realpath -m "$path")"
      case "$file" in "$root"/*) ;; *) fault "$name: \"$target\" leads out of the repo"; continue ;; esac
      [ -e "$file" ] || { fault "$name: \"$target\": no ${file#"$root"/}"; continue; }
    fi
    if [ -n "$section" ]; then
      case "$file" in
        *.md) anchors_of "$file" | grep -qx -- "$section" ||
                fault "$name: \"$target\": ${file#"$root"/} has no heading \"#$section\"" ;;
        *) fault "$name: \"$target\": a section of a file that is not Markdown" ;;
      esac
    fi
  done < <(targets_of "$doc")
done
if [ "$faults" -gt 0 ]; then
  echo "$faults broken link(s) of $checked"
  exit 1
fi
echo "all $checked relative links and images of README.md and docs/*.md resolve"
