#!/usr/bin/env bash
# Every relative link in README.md and docs/*.md resolves: the file is there and, for a
# #fragment, a heading of that name (as the anchors are made: lower case, punctuation
# dropped, spaces as hyphens). Code, fenced or in `spans`, holds no links.
# Usage: links_resolve.sh ROOT   (the source tree, or the installed documentation folder)
set -euo pipefail
root=$1
failures=0
checked=0

# The lines outside fenced code blocks (those blanked, so that line numbers hold).
unfenced() { awk '/^```/ { fenced = !fenced; print ""; next } { print fenced ? "" : $0 }' "$1"; }
# The prose: code spans removed too.
prose() { unfenced "$1" | sed 's/`[^`]*`//g'; }
# The anchors of a page's headings; a code span's text counts, its backticks do not.
anchors() {
  unfenced "$1" | sed -n 's/^#\{1,6\} \(.*\)$/\1/p' | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

shopt -s nullglob
for page in "$root"/README.md "$root"/docs/*.md; do
  [[ -f $page ]] || continue
  folder=$(dirname "$page")
  while IFS=: read -r line target; do
    checked=$((checked + 1))
    case $target in http://* | https://* | mailto:*) continue ;; esac
    file=${target%%#*}
    fragment=${target#"$file"}
    fragment=${fragment#\#}
    resolved=$page
    [[ -n $file ]] && resolved=$folder/$file
    if [[ ! -e $resolved ]]; then
      echo "FAIL: ${page#"$root"/}:$line: $target: no file ${resolved#"$root"/}" >&2
      failures=$((failures + 1))
    elif [[ -n $fragment ]] && ! anchors "$resolved" | grep -qxF -- "$fragment"; then
      echo "FAIL: ${page#"$root"/}:$line: $target: no heading #$fragment in ${resolved#"$root"/}" >&2
      failures=$((failures + 1))
    fi
  done < <(prose "$page" | grep -noE '\]\([^) ]+\)' | sed 's/:\](/:/; s/)$//')
done
[[ $checked -gt 0 ]] || { echo "FAIL: no links found under $root" >&2; exit 1; }
[[ $failures -eq 0 ]] || exit 1
echo "$checked links, each resolves"
