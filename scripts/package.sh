#!/usr/bin/env bash
# Builds the Debian package moyexuan_<version>_<arch>.deb into the current folder's build-pkg/.
# Install it with: sudo apt-get install ./build-pkg/moyexuan_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package > /dev/null
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-pkg
(cd build-pkg && cpack -G DEB)
ls build-pkg/moyexuan_*.deb
