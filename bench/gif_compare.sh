#!/usr/bin/env bash
# Compares our GIF output with ImageMagick's on the same 1000 x 1000 photo-like
# picture: ours reduced to the optimised palette with Floyd-Steinberg and LZW
# coded, ImageMagick's `-colors 256` (its own quantiser, Floyd-Steinberg) in the
# same run.  Usage: bench/gif_compare.sh [build directory with -DDRAVONEL_BENCH=ON]
set -euo pipefail

build="${1:-build-bench}"
bench="$build/bench/gif_bench"
[ -x "$bench" ] || { echo "missing $bench (configure with -DDRAVONEL_BENCH=ON and build gif_bench)" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick's convert is missing" >&2; exit 1; }
runs="${RUNS:-5}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bench" --write-ppm "$work/picture.ppm"
"$bench" --write-gif "$work/ours.gif"

echo "== ours (Google Benchmark, CPU time per picture)"
"$bench" --benchmark_filter='BM_ReduceOptimizedFloydSteinberg|BM_EncodeOptimizedFloydSteinbergLzw' \
  --benchmark_min_time=1 2>/dev/null | grep '^BM_'

echo "== ImageMagick: convert picture.ppm -dither FloydSteinberg -colors 256 out.gif ($runs runs)"
best=""
for _ in $(seq "$runs"); do
  # user + system CPU seconds of one conversion
  t=$( { /usr/bin/time -f '%U %S' convert "$work/picture.ppm" -dither FloydSteinberg -colors 256 \
          "$work/magick.gif" >/dev/null; } 2>&1 | tail -1 | awk '{printf "%.0f", ($1 + $2) * 1000}')
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best="$t"; fi
done
echo "best CPU time: ${best} ms (includes reading the 3 MB PPM)"

echo "== file sizes"
printf 'ours:        %8d bytes\n' "$(stat -c %s "$work/ours.gif")"
printf 'ImageMagick: %8d bytes\n' "$(stat -c %s "$work/magick.gif")"
if command -v compare >/dev/null; then
  # Root-mean-square error against the original, 0..1 scale.
  ours_rmse=$(compare -metric RMSE "$work/picture.ppm" "$work/ours.gif" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
  magick_rmse=$(compare -metric RMSE "$work/picture.ppm" "$work/magick.gif" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
  echo "== RMSE against the original (0..1): ours $ours_rmse, ImageMagick $magick_rmse"
fi
