#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the libraries with coverage for the fuzzers, and
# AddressSanitizer and UndefinedBehaviorSanitizer throughout) and runs each one for the given
# number of seconds (default 5) from its seed corpus.
# Longer runs by hand: scripts/fuzz.sh 600
# With --grow, what the fuzzers found that reaches new code is merged into fuzz/corpus, to be
# committed: scripts/fuzz.sh 300 --grow
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
grow=${2:-}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOYEXUAN_FUZZ=ON -DMOYEXUAN_SANITIZE=ON -DMOYEXUAN_WINDOW=OFF -DBUILD_TESTING=OFF > /dev/null
cmake --build build-fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in ini regex split names cache settings; do
  mkdir -p "$work/$target" "fuzz/corpus/$target"
  echo "fuzzing $target for ${seconds}s"
  (cd "$work" && "$OLDPWD/build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
     -rss_limit_mb=4096 -print_final_stats=0 "$work/$target" "$OLDPWD/fuzz/corpus/$target" 2>&1 | tail -n 2)
  if [ "$grow" = "--grow" ]; then
    "build-fuzz/fuzz/${target}_fuzz" -merge=1 "fuzz/corpus/$target" "$work/$target" 2>&1 | tail -n 1
  fi
done
