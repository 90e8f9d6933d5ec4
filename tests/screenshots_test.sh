#!/usr/bin/env bash
# The README's pictures cannot drift from the program: the screenshot script runs on the built
# program and every picture it makes has the size of the one committed under docs/ (sizes, not
# pixels: fonts and anti-aliasing differ between machines).
set -euo pipefail
program=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
"$source_dir/scripts/screenshots.sh" "$program" "$work" > "$work/log" 2>&1 || status=$?
[ "$status" -eq 77 ] && { echo "no book for the pictures: skipped"; exit 77; }
[ "$status" -eq 0 ] || { cat "$work/log"; exit 1; }
size() { file -b "$1" | grep -o '[0-9]* x [0-9]*'; }
for committed in "$source_dir"/docs/*.png; do
  made="$work/$(basename "$committed")"
  [ -f "$made" ] || { echo "not made: $(basename "$committed")"; exit 1; }
  [ "$(size "$made")" = "$(size "$committed")" ] \
    || { echo "$(basename "$committed"): $(size "$made") made, $(size "$committed") in docs/"; exit 1; }
done
echo "pictures as in docs/"
