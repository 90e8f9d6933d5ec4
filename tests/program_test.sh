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

# Runs the program with the given arguments until a window whose caption matches the
# pattern appears (or twenty seconds pass); prints the caption.
caption_of() {
  local pattern=$1; shift
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    pattern=$1; shift
    QT_QPA_PLATFORM=xcb "$@" & pid=$!
    for _ in $(seq 100); do
      name=$(xdotool search --name "$pattern" getwindowname 2>/dev/null | head -n 1) && [ -n "$name" ] && break
      sleep 0.2
    done
    kill $pid; wait $pid 2>/dev/null || true
    echo "$name"' _ "$pattern" "$@"
}

name=$(caption_of '长夜\[' "$work/moyexuan")
[ "$name" = "长夜[第2章 中]" ] || { echo "caption after reopening: '$name'"; exit 1; }
[ -f "$work/Txt Data/长夜/第2章 中.txt" ] || { echo "chapter cache not written"; exit 1; }
grep -q "$(printf '章节数=3' | gbk)" "$work/Txt Data/长夜/长夜_Data.ini" || { echo "index not written"; exit 1; }

name=$(caption_of '短篇' "$work/moyexuan" "$work/短篇.txt")
[ "$name" = "解析完成[短篇]" ] || { echo "caption with a book argument: '$name'"; exit 1; }
echo "program opened the saved chapter and the book given as argument"
