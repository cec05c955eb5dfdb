#!/usr/bin/env bash
# Two output variants from one decode against two separate runs: `--variant
# web=web --variant thumbs=thumbs` over COUNT photos of SIZE, then
# `--preset web` and `--preset thumbs` one after the other, each with one job
# so that the CPU time is the work's.  Checks that the variants' files are the
# separate runs' files, byte for byte, and prints the user+system CPU seconds.
#
#   bash bench/variants_compare.sh [CLI] [COUNT] [SIZE]
set -euo pipefail
cli=$(readlink -f "${1:-build/dravonel-cli}")
count=${2:-12}
size=${3:-4000x3000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/variants" "$work/web" "$work/thumbs"
for i in $(seq 0 $((count - 1))); do
  convert -size "$size" -seed "$((i + 1))" plasma:fractal -quality 90 "$work/in/p$i.jpg"
done
export DRAVONEL_SETTINGS_DIR="$work/settings" QT_QPA_PLATFORM=offscreen
cpu() {  # the CPU seconds of a command, user and system together
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null
  awk '{ printf "%.2f", $1 + $2 }' "$work/time"
}
variants=$(cpu "$cli" -q -j 1 --variant web=web --variant thumbs=thumbs -o "$work/variants" "$work/in"/*.jpg)
web=$(cpu "$cli" -q -j 1 --preset web -o "$work/web" "$work/in"/*.jpg)
thumbs=$(cpu "$cli" -q -j 1 --preset thumbs -o "$work/thumbs" "$work/in"/*.jpg)
diff -r "$work/variants/web" "$work/web"
diff -r "$work/variants/thumbs" "$work/thumbs"
echo "outputs identical ($count photos of $size)"
echo "two variants, one decode:  ${variants} s CPU"
echo "two separate runs:         $(awk -v a="$web" -v b="$thumbs" 'BEGIN { printf "%.2f", a + b }') s CPU (web ${web}, thumbs ${thumbs})"
