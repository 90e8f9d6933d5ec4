#!/usr/bin/env bash
# Starts the built reader under the 夜间 theme on a real X server (Xvfb), as the theme kept from
# the run before, and looks at the screen: the areas around the text (the top bar, the list
# below its rows, the band beside a narrowed column, the text's scroll bar, the margin under
# the text) must be dark, as the text's background is. They stayed light when only the text
# view took the theme's colours.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$program" "$work/moyexuan"
mkdir "$work/Txt Data"
gbk() { iconv -f UTF-8 -t GBK; }
{
  printf '第1章 序\r\n'
  for i in $(seq 200); do printf '第%d行，夜里读书。\r\n' "$i"; done
  printf '第2章 终\r\n完\r\n'
} | gbk > "$work/长夜.txt"
source "$(dirname "$0")/xsession.sh"

# shot THEME: a screenshot of the reader started with THEME kept from the run before (the
# stored colours the defaults, so the theme alone colours the window), and the window's place.
shot() {
  # A narrowed column leaves bands beside it.
  printf '[主题]\r\n名称=%s\r\n[版式]\r\n最大行宽=300\r\n' "$1" | gbk > "$work/Txt Data/Configure.ini"
  in_x '
    QT_QPA_PLATFORM=xcb "$1" "$2/长夜.txt" & pid=$!
    [ -n "$(wait_caption "长夜\\[")" ] || { echo "the book did not open"; kill $pid; exit 1; }
    stable_shot "$2/theme.xwd"
    xdotool search --name "长夜\\[" getwindowgeometry --shell > "$2/geometry"
    kill $pid; wait $pid 2>/dev/null || true' "$work/moyexuan" "$work"
}

# The xwd file: a header of big-endian 32-bit fields (its size first, the bits per pixel 12th,
# the bytes per line 13th, the colour map entries 20th), the colour map (12 bytes an entry),
# then the pixels, rows of bytes per line, the channels in any order.
field() { od -An -tu4 --endian=big -j $(( ($1 - 1) * 4 )) -N4 "$work/theme.xwd" | tr -d ' '; }
# lightness X Y: the brightest channel of the pixel at window position (X, Y).
lightness() {
  local header bits line colours X Y
  header=$(field 1); bits=$(field 12); line=$(field 13); colours=$(field 20)
  source "$work/geometry"  # X, Y: the window's place on the screen
  local at=$(( header + colours * 12 + (Y + $2) * line + (X + $1) * bits / 8 ))
  od -An -tu1 -j "$at" -N3 "$work/theme.xwd" | tr ' ' '\n' | grep . | sort -n | tail -n 1
}
# Window positions as the window lays out at its design size (1060 x 715): the list from x 8,
# the text from x 312 to 1036, both from y 64 to 664.
spots=("top bar:1000:4" "list below its rows:150:600" "band beside the column:330:300"
       "scroll bar:1030:600" "margin under the text:700:700")
# check THEME LEAST MOST: every spot's lightness lies in [LEAST, MOST].
check() {
  local failed=0 name x y value
  for spot in "${spots[@]}"; do
    IFS=: read -r name x y <<< "$spot"
    value=$(lightness "$x" "$y")
    if [ "$value" -lt "$2" ] || [ "$value" -gt "$3" ]; then echo "$1: $name ($x, $y) = $value"; failed=1; fi
  done
  return $failed
}
# Under 日间 the same spots are light: the spots are where the window is, and read right.
shot 日间
check 日间 200 255 || { echo "the spots do not show the window"; exit 1; }
shot 夜间
check 夜间 0 109 || { echo "light areas around the text under 夜间"; exit 1; }
echo "the whole window takes the 夜间 theme"
