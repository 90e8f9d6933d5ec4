#!/usr/bin/env bash
# Pictures of the reader for the README: starts the built program under Xvfb on a
# public-domain book and writes, as PNG files, the window in the 日间 and 夜间 colours, the
# search panel and the heading-rules workbench.
#   scripts/screenshots.sh [PROGRAM [OUTDIR [BOOK]]]
# Defaults: build/app/moyexuan, docs/, the 三国演义 of the shared test books.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/app/moyexuan}")
out=$(realpath -m "${2:-$here/docs}")
book=${3:-$here/../shared/books/sanguo.gbk-lf.txt}
[ -f "$book" ] || { echo "screenshots: no book at $book"; exit 77; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$program" "$work/moyexuan"
mkdir "$work/Txt Data"
# A book's name in the caption; its headings "第一回　…" are found by the built-in rules.
cp "$book" "$work/三国演义.txt"
gbk() { iconv -f UTF-8 -t GBK; }
settings() {  # TEXT BACKGROUND: colours as the settings file keeps them (red in the low byte)
  printf '[配色]\r\n文本颜色=%s\r\n背景颜色=%s\r\n[窗口]\r\n左=0\r\n上=0\r\n宽=1240\r\n高=760\r\n[版式]\r\n边距=24\r\n段间距=1\r\n' "$1" "$2" \
    | gbk > "$work/Txt Data/Configure.ini"
}
source "$here/tests/xsession.sh"

# shot NAME CAPTION: the window whose caption matches, as NAME.png once it has stopped changing
# (or after five seconds).
export -f gbk
cat > "$work/shoot.sh" <<'SH'
shot() {
  local id
  id=$(xdotool search --name "$2" | head -n 1)
  local previous="$work/previous.xwd"
  xwd -silent -id "$id" > "$previous"
  for _ in $(seq 10); do
    sleep 0.5
    xwd -silent -id "$id" > "$work/now.xwd"
    cmp -s "$work/now.xwd" "$previous" && break
    mv "$work/now.xwd" "$previous"
  done
  # A window that never stood still (a caret blinking out of step) is taken as last seen.
  [ -f "$work/now.xwd" ] || mv "$previous" "$work/now.xwd"
  xwdtopnm "$work/now.xwd" 2>/dev/null | pnmtopng > "$out/$1.png"
}
start() {
  QT_QPA_PLATFORM=xcb "$work/moyexuan" "$work/三国演义.txt" & pid=$!
  [ -n "$(wait_caption '三国演义\[')" ] || { echo "the reader did not start"; exit 1; }
  xdotool search --name '三国演义\[' windowfocus --sync
}
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
SH
export work out

settings 2236962 16251642   # 日间: #222222 on #FAFAF7
in_x 'source "$work/shoot.sh"; start; shot reader-day "三国演义\\["
      xdotool key ctrl+f; sleep 0.5; xdotool type --delay 120 "曹操"; sleep 2
      shot search "三国演义\\["; stop'
settings 12634312 1973790   # 夜间: #C8C8C0 on #1E1E1E
in_x 'source "$work/shoot.sh"; start; shot reader-night "三国演义\\["
      xdotool key ctrl+t; [ -n "$(wait_caption "标题规则")" ] || { echo "no workbench"; stop; exit 1; }
      sleep 1; shot workbench "标题规则"; stop'
ls "$out"/*.png
