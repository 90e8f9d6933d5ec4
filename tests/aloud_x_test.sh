#!/usr/bin/env bash
# Reads a book aloud in the built reader on a real X server (Xvfb), keys typed as a user types
# them: Ctrl+R on chapter 1 goes on into chapter 2 (the caption follows the voice), the speech
# program given each sentence as its one argument; Esc stops the voice and leaves the window
# open; the next Esc asks the close question. The speech program writes what it is given to a
# file, so the file is what was spoken.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$program" "$work/moyexuan"
mkdir "$work/Txt Data"
gbk() { iconv -f UTF-8 -t GBK; }
printf '第1章 序\r\n甲说了一句。乙答了一句。\r\n第2章 终\r\n丙又说了一句。丁也说了。\r\n戊说完了。\r\n' | gbk > "$work/长夜.txt"
# The last sentence takes its time, as a voice does: reading is still under way when Esc comes.
cat > "$work/voice.sh" <<'VOICE'
#!/bin/sh
case "$2" in 戊*) echo $$ > "$1.pid" ;; esac
printf '%s\n' "$2" >> "$1"
case "$2" in 戊*) exec sleep 30 ;; esac
VOICE
chmod +x "$work/voice.sh"

source "$(dirname "$0")/xsession.sh"

# The settings are written afresh in the run, so that a run tried again starts as the first.
in_x '
  rm -f "$2/heard" "$2/heard.pid"
  printf "[朗读]\r\n引擎=外部\r\n命令=%s/voice.sh %s/heard {text}\r\n" "$2" "$2" | iconv -f UTF-8 -t GBK > "$2/Txt Data/Configure.ini"
  QT_QPA_PLATFORM=xcb "$1" "$2/长夜.txt" & pid=$!
  [ "$(wait_caption "长夜\\[")" = "长夜[第1章 序]" ] || { echo "the book did not open"; kill $pid; exit 1; }
  xdotool search --name "长夜\\[" windowfocus --sync
  xdotool key ctrl+r
  [ "$(wait_caption "长夜\\[第2章")" = "长夜[第2章 终]" ] || { echo "the voice did not go on into chapter 2"; kill $pid; exit 1; }
  # The voice names its process before it says the sentence, so the sentence heard means the
  # process to be stopped is known.
  for _ in $(seq 100); do grep -q "^戊" "$2/heard" 2>/dev/null && break; sleep 0.2; done
  [ -s "$2/heard.pid" ] || { echo "the last sentence was never spoken"; kill $pid; exit 1; }
  xdotool key Escape
  # It sleeps 30 s: still there after 10 s, it was not stopped.
  for _ in $(seq 50); do kill -0 "$(cat "$2/heard.pid")" 2>/dev/null || break; sleep 0.2; done
  ! kill -0 "$(cat "$2/heard.pid")" 2>/dev/null || { echo "the speech program was not stopped"; kill $pid; exit 1; }
  [ -z "$(xdotool search --name "信息" 2>/dev/null)" ] || { echo "Esc asked to close while reading"; kill $pid; exit 1; }
  kill -0 $pid || { echo "the window closed"; exit 1; }
  xdotool key Escape
  [ -n "$(wait_caption "信息")" ] || { echo "no close question after the voice stopped"; kill $pid; exit 1; }
  kill $pid; wait $pid 2>/dev/null || true' "$work/moyexuan" "$work"

expected=$(printf '第1章 序\n甲说了一句。\n乙答了一句。\n第2章 终\n丙又说了一句。\n丁也说了。\n戊说完了。\n')
[ "$(cat "$work/heard")" = "$expected" ] || { echo "spoken: $(cat "$work/heard")"; exit 1; }
echo "read aloud across the chapter end; Esc stopped the voice before closing"
