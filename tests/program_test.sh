#!/usr/bin/env bash
# Starts the built reader as a user would, on a real X server (Xvfb), and reads the window's
# caption: once reopening the reading record's book at its chapter, once opening a book given
# as the only argument.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$program" "$work/moyexuan"
mkdir "$work/Txt Data"
gbk() { iconv -f UTF-8 -t GBK; }
printf '第1章 序\r\n一\r\n第2章 中\r\n二\r\n第3章 终\r\n三\r\n' | gbk > "$work/长夜.txt"
printf '第1章 甲\n一\n' | gbk > "$work/短篇.txt"
printf '[阅读记录]\r\n上次阅读=%s/长夜.txt\r\n长夜=2\r\n' "$work" | gbk > "$work/Txt Data/Configure.ini"

source "$(dirname "$0")/xsession.sh"

name=$(caption_of '长夜\[' "$work/moyexuan") || true
[ "$name" = "长夜[第2章 中]" ] || { echo "caption after reopening: '$name'"; exit 1; }
[ -f "$work/Txt Data/长夜/第2章 中.txt" ] || { echo "chapter cache not written"; exit 1; }
grep -q "$(printf '章节数=3' | gbk)" "$work/Txt Data/长夜/长夜_Data.ini" || { echo "index not written"; exit 1; }

name=$(caption_of '短篇\[' "$work/moyexuan" "$work/短篇.txt") || true
[ "$name" = "短篇[第1章 甲]" ] || { echo "caption with a book argument: '$name'"; exit 1; }

# A file name in GBK bytes, as archives made on Windows hold them, opens from the command line.
gbkname=$(printf '旧书' | gbk)
printf '第1章 甲\n一\n' | gbk > "$work/$gbkname.txt"
name=$(caption_of '旧书\[' "$work/moyexuan" "$work/$gbkname.txt") || true
[ "$name" = "旧书[第1章 甲]" ] || { echo "caption with a GBK file name: '$name'"; exit 1; }

# The place to the line: reopened at chapter 3, five pages down, closed with the record saved;
# the next start shows the same screen, pixel for pixel. Once at the font's own line spacing,
# once with the lines spread to 160 %.
{
  printf '第1章 序\r\n一\r\n第2章 中\r\n二\r\n第3章 长\r\n'
  for i in $(seq 400); do printf '第三章的第%d行，写得很长很长很长很长很长很长很长很长很长很长很长很长。\r\n' "$i"; done
  printf '第4章 终\r\n四\r\n'
} | gbk > "$work/长夜.txt"
place_kept() {
  local layout=$1
  rm -f "$work/before.xwd" "$work/after.xwd"
  printf '[阅读记录]\r\n上次阅读=%s/长夜.txt\r\n长夜=3\r\n%s' "$work" "$layout" | gbk > "$work/Txt Data/Configure.ini"
  in_x '
    QT_QPA_PLATFORM=xcb "$1" & pid=$!
    [ "$(wait_caption "长夜\\[")" = "长夜[第3章 长]" ] || { echo "not reopened at chapter 3"; kill $pid; exit 1; }
    stable_shot "$2/start.xwd"
    xdotool search --name "长夜\\[" windowfocus --sync
    for _ in 1 2 3 4 5; do xdotool key Next; sleep 0.2; done
    stable_shot "$2/before.xwd"
    xdotool key Escape
    [ -n "$(wait_caption "信息")" ] || { echo "no close question"; kill $pid; exit 1; }
    xdotool search --name "信息" windowfocus --sync
    xdotool key Return
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
    kill $pid 2>/dev/null; wait $pid
    QT_QPA_PLATFORM=xcb "$1" & pid=$!
    wait_caption "长夜\\[" > /dev/null
    stable_shot "$2/after.xwd"
    kill $pid; wait $pid 2>/dev/null || true
    cmp -s "$2/before.xwd" "$2/after.xwd"' "$work/moyexuan" "$work" || true
  grep -q "$(printf '阅读位置' | gbk)" "$work/Txt Data/Configure.ini" || { echo "record not saved ($layout)"; exit 1; }
  cmp -s "$work/before.xwd" "$work/after.xwd" || { echo "the reopened book does not show the same lines ($layout)"; exit 1; }
  ! cmp -s "$work/start.xwd" "$work/before.xwd" || { echo "paging down did not move ($layout)"; exit 1; }
}
place_kept ''
mv "$work/before.xwd" "$work/single.xwd"
place_kept $'[版式]\r\n行距=160\r\n'
! cmp -s "$work/single.xwd" "$work/before.xwd" || { echo "the line spacing was not applied"; exit 1; }
# An index that keeps a heading rule which backtracks without end on every line of prose: the
# window still shows, with the book split by the default rules. (Run as a rule, each of these
# lines costs the engine tens of milliseconds, so the book alone took minutes.)
{
  printf '第1章 甲\n'
  for i in $(seq 2000); do printf '话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后楚汉分争又并入于汉\n'; done
  printf '第2章 乙\n二\n'
} | gbk > "$work/陷阱.txt"
name=$(caption_of '陷阱\[' "$work/moyexuan" "$work/陷阱.txt") || true
[ "$name" = "陷阱[第1章 甲]" ] || { echo "caption before the rule: '$name'"; exit 1; }
index="$work/Txt Data/陷阱/陷阱_Data.ini"
{ head -n 1 "$index"; printf '规则=^(.+)+[a-z]$\r\n' | gbk; tail -n +2 "$index"; } > "$work/index.new"
mv "$work/index.new" "$index"
printf '尾声\n' | gbk >> "$work/陷阱.txt"
name=$(caption_of '陷阱\[' "$work/moyexuan" "$work/陷阱.txt") || true
[ "$name" = "陷阱[第1章 甲]" ] || { echo "no window with a costly stored rule: '$name'"; exit 1; }
grep -q "$(printf '规则' | gbk)" "$index" && { echo "the costly rule was kept"; exit 1; }

echo "program opened the saved chapter, the book given as argument, and the saved line, and a book whose index keeps a costly rule"
