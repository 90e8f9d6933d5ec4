#!/usr/bin/env bash
# The headless commands say when they fail: a non-zero exit and one line naming the reason,
# never "0 chapters" or "0 hits" for a book that was not there. Each case is a command, the
# exit status it must give, and a text its output must hold.
set -uo pipefail
bench=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gbk() { iconv -f UTF-8 -t GBK; }
printf '第1章 甲\n一\n第2章 乙\n二\n' | gbk > "$work/book.txt"
# A file name in GBK bytes: decoded as the locale's text it named another file, so the split
# found no book and reported 0 chapters.
gbkname=$(printf '旧书' | gbk)
cp "$work/book.txt" "$work/$gbkname.txt"
# UTF-8 text read as GBK finds no heading: --encoding is what the split reads by.
printf '第1章 甲\n一\n第2章 乙\n二\n' > "$work/utf8.txt"
# A volume line is a row of its own ("v", flag volume) and no chapter; the cleaning rules
# given to show replace what they find and say how many.
printf '第一卷 风起\n第1章 甲\n一。本章未完，请翻页\n第二卷 云涌\n第2章 乙\n二\n' | gbk > "$work/volumes.txt"
# Hard-wrapped lines that cut the word twice: joined, search counts what show prints (12),
# not the 10 the stored lines hold whole.
printf '第1章 甲\n天刘老老天地刘老老天地玄刘\n老老天地玄黄刘老老天地玄黄\n宇刘老老天地玄黄宇宙刘老老\n天刘老老天地刘老老天地玄刘\n老老天地玄黄刘老老天地玄黄\n宇刘老老天地玄黄宇宙刘老老\n。\n' | gbk > "$work/wrapped.txt"
# Automatic joining goes by the book's start, as the window judges it: chapter 2 alone has too
# few lines to look hard-wrapped, but the book does, so its cut word shows whole.
{ cat "$work/wrapped.txt"; printf '第2章 乙\n天地玄黄宇宙洪荒日月盈刘老\n老天地。\n' | gbk; } > "$work/wrapped2.txt"

fail=0
check() {  # expected-status expected-text command...
  local status=$1 text=$2; shift 2
  local out; out=$("$@" 2>&1); local got=$?
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $* gave $got: $out (wanted $status and '$text')"; fail=1
  fi
}
check 1 "cannot read $work/none.txt" "$bench" split "$work/none.txt" "$work/data/"
check 1 "cannot read $work/none.txt" "$bench" search "$work/none.txt" x
check 1 "cannot read $work/none.txt" "$bench" show "$work/none.txt" 1
check 1 "cannot read $work/none.txt" "$bench" toc "$work/none.txt"
# open tells the reader's own message for a book it refuses.
check 1 "找不到这本书：$work/none.txt" "$bench" open "$work/none.txt" "$work/data/"
check 2 "search: no text to search for" "$bench" search "$work/book.txt" ''
# A place with no text of the chapter, and words for numbers, store no mark.
check 1 "could not be stored" "$bench" mark "$work/book.txt" "$work/data/" 1 -5
check 2 "whole numbers" "$bench" mark "$work/book.txt" "$work/data/" 1 abc
# Values the options cannot take are refused before anything runs: make wrote a 16-byte file
# over the book named when its size was a word, and the others took a word for 0.
cp "$work/book.txt" "$work/kept.txt"
check 2 "SIZE_MB must be a number" "$bench" make "$work/kept.txt" abc
check 2 "SIZE_MB must be a number" "$bench" make "$work/kept.txt" -5
check 2 "--chapter-kb takes a whole number from 0" "$bench" make "$work/kept.txt" 1 --chapter-kb -1
check 2 'unknown option "extra"' "$bench" make "$work/kept.txt" 1 extra
cmp -s "$work/book.txt" "$work/kept.txt" || { echo "FAIL: make refused, yet wrote over the file"; fail=1; }
check 2 "--length takes a whole number" "$bench" mark "$work/book.txt" "$work/data/" 1 0 --length -3
check 2 "--kind takes bookmark|highlight|note" "$bench" mark "$work/book.txt" "$work/data/" 1 0 --kind foo
check 2 "--sentences takes a whole number from 1" "$bench" speak "$work/book.txt" 1 --sentences 0
check 2 "--from takes a whole number from 0" "$bench" speak "$work/book.txt" 1 --from abc
check 0 "split: 2 chapters" "$bench" split "$work/$gbkname.txt" "$work/data/"
check 0 "split: 2 chapters" "$bench" split "$work/utf8.txt" "$work/data/" --encoding UTF-8
check 0 "split: 0 chapters" "$bench" split "$work/utf8.txt" "$work/data/" --encoding GBK
check 2 "unknown encoding" "$bench" split "$work/book.txt" "$work/data/" --encoding KOI8
check 0 "$(printf 'v\t第二卷 云涌\t')" "$bench" toc "$work/volumes.txt"
check 0 "2 chapters, 0 flagged" "$bench" toc "$work/volumes.txt"
# The front matter holds the first volume's line alone: no "卷首" row stands above it.
toc=$("$bench" toc "$work/volumes.txt")
if grep -q "^0	卷首" <<<"$toc" || ! grep -q "^v	第一卷 风起" <<<"$toc"; then
  echo "FAIL: toc listed a front matter of a volume line alone: $toc"; fail=1
fi
check 0 "$(printf '第二卷 云涌\n\n第2章 乙')" "$bench" show "$work/volumes.txt" 2
check 0 "本页净化 1 处" "$bench" show "$work/volumes.txt" 1 --clean '本章未完.*' ''
check 0 "本页净化 2 处" "$bench" show "$work/volumes.txt" 1 --clean '本章未完.*' '' --clean '一。' '一！'
check 0 "$(printf '一！\n')" "$bench" show "$work/volumes.txt" 1 --clean '本章未完.*' '' --clean '一。' '一！'
check 2 "show: " "$bench" show "$work/volumes.txt" 1 --clean '(' ''
# A replacement of 6,000 characters (12,000 GBK bytes) is longer than a rule may be kept:
# said, not shown as if no rule were given.
check 2 "show: the cleaning rules could not be kept" "$bench" show "$work/volumes.txt" 1 --clean '一。' "$(printf '替%.0s' $(seq 6000))"
# A valid rule that runs out of work on the page fails as an invalid one does.
check 2 "show: 表达式太复杂" "$bench" show "$work/volumes.txt" 1 --clean '(?R)' x
shown=$("$bench" show "$work/wrapped.txt" 1 --reflow on | grep -o '刘老老' | wc -l)
check 0 "$shown hits in 1 chapters" "$bench" search "$work/wrapped.txt" 刘老老 --reflow on
check 0 "盈刘老老天地。" "$bench" show "$work/wrapped2.txt" 2 --reflow auto
# A mistyped option or value fails with the reason, instead of quietly giving another answer
# (search has no --hide-repeated: given, it counted lines the view hides).
check 2 'show: --reflow takes on|off|auto, not "maybe"' "$bench" show "$work/book.txt" 1 --reflow maybe
check 2 "show: --convert takes a value" "$bench" show "$work/book.txt" 1 --convert
check 2 'show: K must be a page number (0 for the front matter), not "1x"' "$bench" show "$work/book.txt" 1x
check 2 "search: --clean takes REGEX and TEXT" "$bench" search "$work/book.txt" 一 --clean 一
check 2 'search: unknown option "--hide-repeated"' "$bench" search "$work/book.txt" 一 --hide-repeated
check 2 'toc: unknown option "--bogus"' "$bench" toc "$work/book.txt" --bogus
check 0 "10 hits in 1 chapters" "$bench" search "$work/wrapped.txt" 刘老老
[ "$shown" -eq 12 ] || { echo "FAIL: show --reflow on printed $shown words, wanted 12"; fail=1; }
shown=$("$bench" show "$work/wrapped.txt" 1 --reflow on --convert s2t | grep -o '劉老老' | wc -l)
check 0 "$shown hits in 1 chapters" "$bench" search "$work/wrapped.txt" 劉老老 --reflow on --convert s2t
check 0 "12 hits in 1 chapters" "$bench" search "$work/wrapped.txt" 刘姥姥 --reflow on --clean '老老' '姥姥'
# A volume's line stands at the end of the chapter before it in the cache and is shown at the
# top of the chapter it opens: search counts its words there, chapter by chapter as show
# prints them (a search of the cache files as stored puts 云涌 in chapter 1).
for case in "云涌:2" "风起:1"; do
  word=${case%%:*}
  want=$(for k in 0 1 2; do
    n=$("$bench" show "$work/volumes.txt" $k 2>/dev/null | grep -o "$word" | wc -l)
    [ "$n" -gt 0 ] && printf '%d\t%d\n' "$k" "$n"
  done)
  got=$("$bench" search "$work/volumes.txt" "$word" | sed '$d')
  [ "$want" = "$(printf '%d\t1' "${case##*:}")" ] || { echo "FAIL: show has $word at '$want'"; fail=1; }
  [ "$got" = "$want" ] || { echo "FAIL: search $word gave '$got', show '$want'"; fail=1; }
done
exit $fail
