#!/usr/bin/env bash
# Ends the built reader as the desktop and a crash would, on a real X server (Xvfb), and starts
# it again: after SIGTERM (and SIGHUP, SIGINT), which keep the place and end without the close
# question, and after SIGKILL two seconds after the last key, which keeps nothing itself. Each
# next start must show the very screen that was read, pixel for pixel, without a question.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$program" "$work/moyexuan"
mkdir "$work/Txt Data"
gbk() { iconv -f UTF-8 -t GBK; }
# Chapter 3 is long, so that the place is a line deep inside a chapter, not just its top.
{
  printf '第1章 序\r\n一\r\n第2章 中\r\n二\r\n第3章 长\r\n'
  for i in $(seq 400); do printf '第三章的第%d行，写得很长很长很长很长很长很长很长很长很长很长很长很长。\r\n' "$i"; done
  printf '第4章 终\r\n四\r\n'
} | gbk > "$work/长夜.txt"
printf '[阅读记录]\r\n上次阅读=%s/长夜.txt\r\n长夜=3\r\n' "$work" | gbk > "$work/Txt Data/Configure.ini"

source "$(dirname "$0")/xsession.sh"

# ended_at SIGNAL PAUSE: starts the reader, pages down, waits PAUSE seconds after the last key,
# ends it by SIGNAL and starts it again; fails unless both starts show the same screen and
# the ending asked nothing.
ended_at() {
  local signal=$1 pause=$2
  rm -f "$work"/*.xwd
  in_x '
    QT_QPA_PLATFORM=xcb "$1" & pid=$!
    [ -n "$(wait_caption "长夜\\[")" ] || { echo "the book did not open"; kill $pid; exit 1; }
    stable_shot "$2/start.xwd"
    xdotool search --name "长夜\\[" windowfocus --sync
    for _ in 1 2 3 4; do xdotool key Next; sleep 0.2; done
    stable_shot "$2/before.xwd"
    sleep "$4"
    kill -s "$3" $pid
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
    if kill -0 $pid 2>/dev/null; then echo "still running after $3"; kill -9 $pid; exit 1; fi
    status=0; wait $pid 2>/dev/null || status=$?
    # A clean end is a status of 0; one the signal itself ended is 128 + its number.
    if [ "$3" != KILL ] && [ $status -ne 0 ]; then echo "ended by $3 with status $status, not cleanly"; exit 1; fi
    QT_QPA_PLATFORM=xcb "$1" & pid=$!
    [ -n "$(wait_caption "长夜\\[")" ] || { echo "the book did not open again"; kill $pid; exit 1; }
    stable_shot "$2/after.xwd"
    [ -z "$(xdotool search --name "信息" 2>/dev/null)" ] || { echo "a question at the start"; kill -9 $pid; exit 1; }
    kill -9 $pid; wait $pid 2>/dev/null || true' "$work/moyexuan" "$work" "$signal" "$pause"
  ! cmp -s "$work/start.xwd" "$work/before.xwd" || { echo "paging down did not move ($signal)"; exit 1; }
  cmp -s "$work/before.xwd" "$work/after.xwd" || { echo "the next start does not show the place read to ($signal)"; exit 1; }
  # The record keeps what the reader saved: these endings asked nothing.
  grep -qxF "$(printf '长夜=3\r' | gbk)" "$work/Txt Data/Configure.ini" || { echo "the record changed ($signal)"; exit 1; }
}
# Ended at once, without a pause: the signal itself keeps the place.
ended_at TERM 0
ended_at HUP 0
ended_at INT 0
# Nothing runs at SIGKILL: what was kept in the pause after the last key must be enough.
ended_at KILL 2
echo "the place read to came back after SIGTERM, SIGHUP, SIGINT and SIGKILL"
