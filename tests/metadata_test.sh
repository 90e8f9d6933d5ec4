#!/usr/bin/env bash
# The desktop entry and the AppStream metadata as installed pass Debian's validators.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
desktop-file-validate "$work/prefix/share/applications/moyexuan.desktop"
appstreamcli validate --no-net "$work/prefix/share/metainfo/org.moyexuan.Reader.metainfo.xml"
