#!/usr/bin/env bash
# espeak-ng, as the reader's external speech program, speaks the first sentence of 红楼梦's first
# chapter into a WAV file, and sox measures it as longer than nothing.
set -euo pipefail
bench=$1
book=$2
[ -f "$book" ] || { echo "no book at $book: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$(MOYEXUAN_DATA=$work "$bench" speak "$book" 1 --sentences 2 --engine "espeak-ng -v cmn -w $work/said.wav {text}")
lines=$(printf '%s\n' "$out" | wc -l)
[ "$lines" -eq 2 ] || { echo "spoken: $out"; exit 1; }
# Each line: start<TAB>end<TAB>text, the offsets in the chapter's cache file.
printf '%s\n' "$out" | awk -F'\t' '$1 !~ /^[0-9]+$/ || $2 !~ /^[0-9]+$/ || $2 <= $1 { exit 1 }' \
  || { echo "not start<TAB>end<TAB>text: $out"; exit 1; }
seconds=$(soxi -D "$work/said.wav")
awk -v s="$seconds" 'BEGIN { exit !(s > 0.2) }' || { echo "wav of $seconds s"; exit 1; }
echo "spoken: $(printf '%s\n' "$out" | tail -n 1 | cut -f3) ($seconds s)"
