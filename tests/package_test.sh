#!/usr/bin/env bash
# Builds the Debian package from this build, checks that its Depends name what the reader
# links and loads (Qt Widgets, OpenCC and OpenCC's data), unpacks it into a scratch root and
# runs the installed program's --version there.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/moyexuan_*_*.deb)
case "$(basename "$deb")" in moyexuan_*_"$(dpkg --print-architecture)".deb) ;; *) echo "name: $deb"; exit 1 ;; esac
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libopencc1 libopencc-data libqt6sql6-sqlite qt6-translations-l10n fonts-wqy-microhei; do
  grep -q "$needed" <<< "$depends" || { echo "Depends lacks $needed: $depends"; exit 1; }
done
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/moyexuan usr/bin/moyexuan-bench usr/share/applications/moyexuan.desktop \
         usr/share/icons/hicolor/scalable/apps/moyexuan.svg usr/share/metainfo/org.moyexuan.Reader.metainfo.xml; do
  [ -f "$work/root/$f" ] || { echo "not in the package: $f"; exit 1; }
done
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/moyexuan" --version)
[ "$version" = "墨页轩 (moyexuan) $(dpkg-deb -f "$deb" Version)" ] || { echo "version: $version"; exit 1; }
echo "$(basename "$deb"): Depends $depends"
