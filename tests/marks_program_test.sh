#!/usr/bin/env bash
# The marks on the real program under Xvfb: Ctrl+D bookmarks the line at the top (drawn at
# once), Ctrl+B opens the marks panel beside the text and Esc closes it; after the program has
# ended, the bench reads the bookmark back from the database.
set -euo pipefail
program=$1
bench=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$program" "$work/moyexuan"
mkdir "$work/Txt Data"
gbk() { iconv -f UTF-8 -t GBK; }
printf '第1章 序\n一\n第2章 中\n二\n' | gbk > "$work/长夜.txt"

source "$(dirname "$0")/xsession.sh"

in_x '
  QT_QPA_PLATFORM=xcb "$1/moyexuan" "$1/长夜.txt" & pid=$!
  [ -n "$(wait_caption "长夜\\[")" ] || { echo "no window"; kill $pid; exit 1; }
  xdotool search --name "长夜\\[" windowfocus --sync
  stable_shot "$1/plain.xwd"
  xdotool key ctrl+d
  stable_shot "$1/marked.xwd"
  xdotool key ctrl+b
  stable_shot "$1/panel.xwd"
  xdotool key Escape
  stable_shot "$1/closed.xwd"
  xdotool key Escape
  [ -n "$(wait_caption "信息")" ] || { echo "no close question"; kill $pid; exit 1; }
  xdotool search --name "信息" windowfocus --sync
  xdotool key Return
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' "$work" || true

[ -f "$work/panel.xwd" ] || { echo "the program was not driven to its end"; exit 1; }
! cmp -s "$work/plain.xwd" "$work/marked.xwd" || { echo "Ctrl+D drew nothing"; exit 1; }
! cmp -s "$work/marked.xwd" "$work/panel.xwd" || { echo "Ctrl+B showed no panel"; exit 1; }
cmp -s "$work/marked.xwd" "$work/closed.xwd" || { echo "Esc left something of the panel on the screen"; exit 1; }
notes=$("$bench" notes "$work/长夜.txt" "$work/Txt Data")
[ "$notes" = "$(printf '1\t0\tbookmark\t第1章 序\t')" ] || { echo "the database holds: '$notes'"; exit 1; }
echo "Ctrl+D drew and stored a bookmark, Ctrl+B showed the panel and Esc took it away"
