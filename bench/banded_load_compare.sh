#!/usr/bin/env bash
# Peak memory of a thumbnail of a huge PNG: dravonel-cli's whole run under
# /usr/bin/time -v, next to the whole and the banded load of
# banded_load_bench (each in a child process of its own).  The PNG (about
# 180 MB for 30000 x 20000) is made once, row by row, in bench/out/banded/.
#
#   bench/banded_load_compare.sh [BUILD_DIR [WIDTH HEIGHT]]   (default: build 30000 20000)
#
# BUILD_DIR must be configured with -DDRAVONEL_BENCH=ON; the script builds
# dravonel-cli and banded_load_bench there.  The whole path needs about
# 3 * WIDTH * HEIGHT bytes and some: mind the machine's memory.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
width="${2:-30000}"
height="${3:-20000}"
jobs="${BUILD_JOBS:-2}"

[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing" >&2; exit 1; }
cmake --build "$build" -j"$jobs" --target dravonel-cli banded_load_bench >/dev/null
cli="$(find "$build" -maxdepth 3 -type f -name dravonel-cli -perm -u+x | head -1)"
bench="$build/bench/banded_load_bench"
[[ -x "$cli" ]] || { echo "dravonel-cli not found under $build" >&2; exit 1; }
[[ -x "$bench" ]] || { echo "banded_load_bench not found (configure $build with -DDRAVONEL_BENCH=ON)" >&2; exit 1; }

mkdir -p "$here/out/banded"
png="$here/out/banded/huge-${width}x${height}.png"
if [[ ! -f "$png" ]]; then
  echo "making $png"
  "$bench" --write-png "$png.part" "$width" "$height"
  mv "$png.part" "$png"
fi
echo "$png: $(stat -c %s "$png") bytes, $((width * height * 3)) bytes decoded"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/time -v "$cli" -j 1 --size px:1000 --filter mitchell --quality 80 --overwrite yes -q -o "$work" "$png" \
  2> "$work/time.txt"
peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
echo "dravonel-cli -j 1: peak $((peak / 1024)) MiB, wall $wall"

DRAVONEL_BENCH_BANDED_FILE="$png" "$bench" --benchmark_filter='threads:1'
