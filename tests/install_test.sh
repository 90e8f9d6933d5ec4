#!/usr/bin/env bash
# Installs the reader into a temporary prefix and runs the installed program with a book as
# its argument. The program's folder cannot hold "Txt Data" (a file stands at that name), so
# the data must go to the per-user data folder.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/moyexuan share/applications/moyexuan.desktop share/icons/hicolor/scalable/apps/moyexuan.svg; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
grep -q '^Exec=moyexuan %f$' "$prefix/share/applications/moyexuan.desktop"

touch "$prefix/bin/Txt Data"
printf '第1章 甲\r\n一\r\n第2章 乙\r\n二\r\n' | iconv -f UTF-8 -t GBK > "$work/长篇.txt"
export XDG_DATA_HOME=$work/xdg
source "$(dirname "$0")/xsession.sh"
name=$(caption_of "长篇\\[" "$prefix/bin/moyexuan" "$work/长篇.txt") || true
[ "$name" = "长篇[第1章 甲]" ] || { echo "caption: '$name'"; exit 1; }
[ -f "$XDG_DATA_HOME/moyexuan/Configure.ini" ] || { echo "no settings in the per-user folder"; exit 1; }
[ -f "$XDG_DATA_HOME/moyexuan/长篇/第2章 乙.txt" ] || { echo "no cache in the per-user folder"; exit 1; }
echo "installed program ran with its data in $XDG_DATA_HOME/moyexuan"
