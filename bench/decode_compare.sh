#!/bin/sh
# Times the JPEG and PNG readers against ImageMagick on the same two files:
# a 12-megapixel baseline JPEG and a 1600x1200 24-bit PNG at compression level 9.
# Usage: bench/decode_compare.sh [build folder]   (configured with -DDRAVONEL_BENCH=ON)
set -eu
BUILD=${1:-build-bench}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$BUILD" --target decode_bench -j2 >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Photo-like content: a smooth random fractal, lightly blurred.
convert -seed 7 -size 1600x1200 plasma:fractal -blur 0x1.5 -depth 8 "$WORK/base.ppm"
convert "$WORK/base.ppm" -define png:compression-level=9 -define png:color-type=2 -define png:bit-depth=8 "$WORK/bench.png"
convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x1.5 -depth 8 "$WORK/big.ppm"
cjpeg -quality 90 -outfile "$WORK/bench.jpg" "$WORK/big.ppm"
ls -l "$WORK/bench.png" "$WORK/bench.jpg"

# ImageMagick repeats the whole read in one process (-bench), so its start-up is
# not counted; one thread, like our readers.  Its report ends with the user CPU
# seconds ("0.59u") and the elapsed time of all repeats; compare CPU time with
# the CPU column above when the machine is busy.
im() {
  MAGICK_THREAD_LIMIT=1 convert "$1" -bench "$2" null: 2>&1 | awk -v f="$(basename "$1")" -v n="$2" '
    /Performance/ { t = $NF; split(t, hms, ":"); s = hms[1] * 60 + hms[2]; u = $(NF - 1); sub("u", "", u)
                    printf "ImageMagick %-10s %8.1f ms elapsed %8.1f ms CPU per decode (%d decodes)\n",
                           f, 1000 * s / n, 1000 * u / n, n; exit }'
}

echo "--- ours"
DRAVONEL_BENCH_JPEG="$WORK/bench.jpg" DRAVONEL_BENCH_PNG="$WORK/bench.png" "$BUILD/bench/decode_bench" \
  --benchmark_filter='^BM_Read(Jpeg|Png)$'
echo "--- ImageMagick ($(convert -version | head -1 | cut -d' ' -f2,3))"
im "$WORK/bench.jpg" 10
im "$WORK/bench.png" 20
