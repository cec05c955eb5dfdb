#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each, one at a time, on a scratch
# copy of its kept inputs plus the matching public suite when it is present.
# Prints each target's CPU seconds and executions.
# Usage: bash fuzz/run_all.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
suites=../shared/testdata
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRAVONEL_FUZZ=ON -DDRAVONEL_TESTS=OFF -DDRAVONEL_QT=OFF >/dev/null
cmake --build build-fuzz -j 2
declare -A seeds=([bmp_reader]=bmpsuite [gif_reader]=gif [ico_reader]=ico [pcd_reader]=pcd [png_reader]=pngsuite
                  [psd_reader]=psd [psp_reader]=psp [tga_reader]=tga [tiff_reader]=tiff)
for target in build-fuzz/fuzz/*_fuzzer; do
  name=$(basename "$target" _fuzzer)
  work=$(mktemp -d)
  cp fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  extra=()
  if [[ -n "${seeds[$name]:-}" && -d "$suites/${seeds[$name]}" ]]; then extra=("$suites/${seeds[$name]}"); fi
  echo "== $name"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=1048576 "$work" "${extra[@]}" 2>&1 |
    grep -E '^#[0-9]+ +DONE|ERROR|SUMMARY|Done [0-9]+ runs' || true
  rm -rf "$work"
done
