#!/usr/bin/env bash
# Sets up, builds and starts the reader; a book named by a relative path is found from the
# folder the command was typed in.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
(cd "$repo" && scripts/setup.sh reader)
exec "$repo/build/app/moyexuan" "$@"
