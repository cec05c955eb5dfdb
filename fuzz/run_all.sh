#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each on a scratch copy of its seeds.
# Usage: bash fuzz/run_all.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRAVONEL_FUZZ=ON -DDRAVONEL_TESTS=OFF -DDRAVONEL_QT=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
for target in build-fuzz/fuzz/*_fuzzer; do
  name=$(basename "$target" _fuzzer)
  work=$(mktemp -d)
  cp fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  echo "== $name"
  "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -malloc_limit_mb=2600 -timeout=10 "$work" 2>&1 |
    grep -E '^#[0-9]+ +DONE|ERROR|SUMMARY' || true
  rm -rf "$work"
done
