#!/usr/bin/env bash
# The program answers on the console with no display at all: --help and --version exit 0, a
# path that is no book is named on standard error, and a book without a display gets a reason
# instead of Qt's abort.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }

run --version > "$work/out"
grep -q '^墨页轩 (moyexuan) [0-9]' "$work/out" || { echo "version: $(cat "$work/out")"; exit 1; }
run --help > "$work/out"
grep -q '^用法：moyexuan' "$work/out" && grep -q 'Ctrl+F' "$work/out" && grep -q 'Txt Data' "$work/out" \
  || { echo "help: $(cat "$work/out")"; exit 1; }

status=0; run "$work/无此书.txt" 2> "$work/err" || status=$?
[ "$status" -eq 2 ] || { echo "missing book exit $status"; exit 1; }
grep -q '找不到这本书：.*无此书.txt' "$work/err" || { echo "missing book: $(cat "$work/err")"; exit 1; }

printf '第1章 甲\n一\n' > "$work/book.txt"
status=0; run "$work/book.txt" 2> "$work/err" || status=$?
[ "$status" -eq 1 ] && grep -q '没有可用的显示器' "$work/err" || { echo "no display: $status $(cat "$work/err")"; exit 1; }

status=0; run --fast 2> "$work/err" || status=$?
[ "$status" -eq 2 ] && grep -q -- '--fast' "$work/err" || { echo "unknown option: $status"; exit 1; }
echo "console answers without a display"
