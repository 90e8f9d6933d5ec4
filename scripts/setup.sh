#!/usr/bin/env bash
# Installs what is needed (Debian 12 packages) and builds into build/.
#   scripts/setup.sh reader   what building and running the reader needs
#   scripts/setup.sh package  that, and what making the Debian package needs
#   scripts/setup.sh [test]   all of that, and what the tests need (X server, sanitizers, validators)
# Safe to run again: packages already present are not fetched.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libicu-dev
  fonts-wqy-microhei qt6-translations-l10n
  libopencc-dev libopencc-data
  libpcre2-dev libxxhash-dev libqt6sql6-sqlite
  qt6-speech-dev qt6-declarative-dev
  qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
)
if [ "$mode" = package ] || [ "$mode" = test ]; then
  packages+=(dpkg-dev file)
fi
if [ "$mode" = test ]; then
  packages+=(
    xvfb xauth xdotool x11-utils x11-apps netpbm
    clang libclang-rt-14-dev
    desktop-file-utils appstream
    espeak-ng sox
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$mode" = reader ]; then
  # The reader alone: no tests, no bench.
  cmake --build build --target moyexuan
else
  cmake --build build
fi
