#!/usr/bin/env bash
# A run's peak memory over photos of mixed sizes against its largest
# picture's alone: COUNT 12-megapixel photos with a 48-megapixel photo and a
# 16000 x 6000 panorama among them, to 300 pixels with -j 2.  Work running
# ahead waits for memory, so the run's peak should stay near the largest
# picture's.  Prints both peaks (maximum resident set, /usr/bin/time).
#
#   bash bench/mixed_memory_compare.sh [CLI] [COUNT]
set -euo pipefail
cli=$(readlink -f "${1:-build/dravonel-cli}")
count=${2:-24}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
convert -size 4000x3000 -seed 1 plasma:fractal -quality 90 "$work/in/photo.jpg"
for i in $(seq 1 "$count"); do cp "$work/in/photo.jpg" "$work/in/p$(printf %03d "$i").jpg"; done
rm "$work/in/photo.jpg"
convert -size 8000x6000 gradient:navy-orange -attenuate 0.3 +noise gaussian -quality 90 "$work/in/p005b.jpg"
convert -size 16000x6000 gradient:teal-khaki -quality 90 "$work/in/p010b.jpg"
peak() {  # the maximum resident set of a run, in MB
  rm -rf "$work/out"/*
  /usr/bin/time -f %M -o "$work/rss" "$cli" -q -j 2 --overwrite yes --size px:300 -o "$work/out" "$@" >/dev/null
  echo $(( $(cat "$work/rss") / 1024 ))
}
echo "largest picture alone:  $(peak "$work/in/p010b.jpg") MB"
echo "48-megapixel alone:     $(peak "$work/in/p005b.jpg") MB"
echo "12-megapixel alone:     $(peak "$work/in/p001.jpg") MB"
echo "the whole run ($((count + 2)) files): $(peak "$work/in"/*.jpg) MB"
