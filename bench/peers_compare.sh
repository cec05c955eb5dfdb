#!/usr/bin/env bash
# dravonel-cli beside libvips (`vips thumbnail`/`vipsthumbnail`, `vips resize`)
# and ImageMagick in one run, on the same files, each tool on one thread
# unless said otherwise.  Jobs:
#   800   twelve 12-megapixel photo-like JPEGs to 800 px, JPEG
#   300p  the same photos tagged orientation 6 (portrait) to 300 px, turned upright
#   jxl   one 12000 x 12000 JPEG XL to 1000 px
# For each tool and job: wall seconds, CPU seconds (user + system) per picture
# and the peak resident memory (MB), as a Markdown table for the README.
#
#   bash bench/peers_compare.sh [CLI] [RUNS]
#
# RUNS (default 3): each line is the best of that many runs.  Measure on an
# otherwise idle machine; on a busy one trust the CPU column.
set -euo pipefail
cli=$(readlink -f "${1:-build/dravonel-cli}")
runs=${2:-3}
for tool in convert vips vipsthumbnail exiftool /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/portrait" "$work/jxl" "$work/out"
for i in $(seq -w 1 12); do
  convert -size 4000x3000 -seed "$i" plasma:fractal -blur 0x1 -quality 90 -sampling-factor 2x2 "$work/photos/p$i.jpg"
  cp "$work/photos/p$i.jpg" "$work/portrait/p$i.jpg"
done
exiftool -q -q -overwrite_original -Orientation#=6 "$work/portrait"/*.jpg
# A smooth 12000 x 12000 picture (past ImageMagick's area limit), made and coded by libvips.
vips sines "$work/s.v" 12000 12000 --hfreq 0.3 --vfreq 0.2
vips linear "$work/s.v" "$work/s8.v" 100 128 --uchar
vips bandjoin "$work/s8.v $work/s8.v $work/s8.v" "$work/s3.v"
vips jxlsave "$work/s3.v" "$work/jxl/big.jxl" --effort 3 --distance 1
rm "$work"/s*.v
export VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 QT_QPA_PLATFORM=offscreen

# best of RUNS: "wall cpu rssMB"
measure() {
  local best=""
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$@" >/dev/null 2>&1
    read -r wall user sys rss <"$work/t"
    local line
    line=$(awk -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" 'BEGIN { printf "%.2f %.2f %d", w, u + s, r / 1024 }')
    if [ -z "$best" ] || awk -v a="$line" -v b="$best" 'BEGIN { split(a, x); split(b, y); exit !(x[2] < y[2]) }'; then
      best=$line
    fi
  done
  echo "$best"
}
# A per-file command ($f the file) over the job's files, in one shell run by /usr/bin/time.
printf '%s\n' 'cmd=$1; shift; for f in "$@"; do eval "$cmd"; done' >"$work/each.sh"
each=(bash "$work/each.sh")
row() {  # job, tool, pictures, measured line
  read -r wall cpu rss <<<"$4"
  awk -v j="$1" -v t="$2" -v n="$3" -v w="$wall" -v c="$cpu" -v r="$rss" \
    'BEGIN { printf "| %s | %s | %.2f s | %.0f ms | %d MB |\n", j, t, w, c * 1000 / n, r }'
}

echo "| job | tool | wall | CPU a picture | peak memory |"
echo "|---|---|---|---|---|"
photos=("$work/photos"/*.jpg)
portrait=("$work/portrait"/*.jpg)
o="$work/out"
row 800 "dravonel-cli -j 1" 12 "$(measure "$cli" -q -j 1 --size px:800 --quality 85 -o "$o" "${photos[@]}")"
row 800 "dravonel-cli -j 2" 12 "$(measure "$cli" -q -j 2 --size px:800 --quality 85 -o "$o" "${photos[@]}")"
row 800 "dravonel-cli --shrink-on-load" 12 \
  "$(measure "$cli" -q -j 1 --shrink-on-load --size px:800 --quality 85 -o "$o" "${photos[@]}")"
row 800 "vipsthumbnail" 12 "$(measure vipsthumbnail -s 800 -o "$o/%s.jpg[Q=85]" "${photos[@]}")"
row 800 "vips resize (full decode)" 12 \
  "$(measure "${each[@]}" 'vips resize "$f" "'"$o"'/$(basename "$f")[Q=85]" 0.2 --kernel mitchell' "${photos[@]}")"
row 800 "ImageMagick convert -resize" 12 \
  "$(measure "${each[@]}" 'convert "$f" -filter Mitchell -resize 800x800 -quality 85 "'"$o"'/$(basename "$f")"' "${photos[@]}")"
row 300p "dravonel-cli -j 1" 12 "$(measure "$cli" -q -j 1 --size px:300 -o "$o" "${portrait[@]}")"
row 300p "dravonel-cli -j 1, orientation off" 12 \
  "$(measure "$cli" -q -j 1 --auto-orient off --size px:300 -o "$o" "${portrait[@]}")"
row 300p "dravonel-cli --shrink-on-load" 12 \
  "$(measure "$cli" -q -j 1 --shrink-on-load --size px:300 -o "$o" "${portrait[@]}")"
row 300p "vipsthumbnail" 12 "$(measure vipsthumbnail -s 300 -o "$o/%s.jpg" "${portrait[@]}")"
row 300p "ImageMagick convert -auto-orient -thumbnail" 12 \
  "$(measure "${each[@]}" 'convert "$f" -auto-orient -thumbnail 300x300 "'"$o"'/$(basename "$f")"' "${portrait[@]}")"
row jxl "dravonel-cli -j 2" 1 "$(measure "$cli" -q -j 2 --size px:1000 -o "$o" "$work/jxl/big.jxl")"
row jxl "vipsthumbnail (2 threads)" 1 \
  "$(VIPS_CONCURRENCY=2 measure vipsthumbnail -s 1000 -o "$o/%s.jpg" "$work/jxl/big.jxl")"
