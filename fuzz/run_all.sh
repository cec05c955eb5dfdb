#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each, one at a time, until it has
# used SECONDS of CPU time in all its runs so far (kept in
# build-fuzz/work/<target>/cpu, so an interrupted campaign goes on where it
# stopped).  Seeds: the kept inputs and the matching public suite when present.
# Findings land in build-fuzz/work/<target>/artifacts.  The fuzzers run at nice
# 19 with a generous timeout, since a starved process is not a slow input.
# Ends with a table of CPU seconds and executions per target.
# Usage: bash fuzz/run_all.sh [SECONDS_PER_TARGET [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-600}
shift || true
suites=$root/../shared/testdata
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRAVONEL_FUZZ=ON -DDRAVONEL_TESTS=OFF -DDRAVONEL_QT=OFF >/dev/null
cmake --build build-fuzz -j 2
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
declare -A seeds=([bmp_reader]=bmpsuite [gif_reader]=gif [ico_reader]=ico [pcd_reader]=pcd [png_reader]=pngsuite
                  [psd_reader]=psd [psp_reader]=psp [tga_reader]=tga [tiff_reader]=tiff [libtiff_reader]=tiff
                  [roundtrip]="pngsuite bmpsuite tga" [photo_metadata]="tiff pngsuite")
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for f in build-fuzz/fuzz/*_fuzzer; do targets+=("$(basename "$f" _fuzzer)"); done
fi
for name in "${targets[@]}"; do
  work=$root/build-fuzz/work/$name
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -n fuzz/corpus/"$name"/* "$work/corpus/" 2>/dev/null || true
  extra=()
  for s in ${seeds[$name]:-}; do [[ -d $suites/$s ]] && extra+=("$suites/$s"); done
  used=$(cat "$work/cpu" 2>/dev/null || echo 0)
  [[ $used -ge $seconds ]] && continue
  echo "== $name (${used} CPU-s so far)"
  nice -n 19 "build-fuzz/fuzz/${name}_fuzzer" -rss_limit_mb=2048 -timeout=60 -max_len=1048576 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "${extra[@]}" \
    >"$work/log.$(date +%s)" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    sleep 10
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null) || break
    now=$((used + ticks / $(getconf CLK_TCK)))
    echo "$now" >"$work/cpu"
    if [[ $now -ge $seconds ]]; then kill -INT "$pid"; fi
  done
  wait "$pid" || true
  ls "$work/artifacts"
done
echo "| target | CPU-s | executions |"
echo "|---|---|---|"
for name in "${targets[@]}"; do
  work=$root/build-fuzz/work/$name
  runs=0
  for log in "$work"/log.*; do
    [[ -f $log ]] || continue
    n=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    runs=$((runs + ${n:-0}))
  done
  echo "| $name | $(cat "$work/cpu" 2>/dev/null || echo 0) | $runs |"
done
