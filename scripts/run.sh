#!/usr/bin/env bash
# Sets up, builds and starts the reader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh reader
exec build/app/moyexuan "$@"
