#!/usr/bin/env bash
# What the second worker gives on the thumbnail job: COUNT 12-megapixel
# photo-like JPEGs to 800 px at quality 85, dravonel-cli -j 1 and -j 2 run in
# turn RUNS times (so that a busy spell of the machine hits both alike).
# Prints each one's best and median wall time, its CPU a photo (user +
# system, the mean over the runs), the speed-up of the best and of the
# medians, and the start-up alone (one 8x8 JPEG), which both pay once.
#
#   bash bench/workers_compare.sh [CLI] [COUNT] [RUNS]      (default: build/dravonel-cli 24 9)
set -euo pipefail
cli=$(readlink -f "${1:-build/dravonel-cli}")
count=${2:-24}
runs=${3:-9}
for tool in convert /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
for i in $(seq -w 1 "$count"); do
  convert -size 4000x3000 -seed "$((10#$i))" plasma:fractal -blur 0x1 -quality 90 -sampling-factor 2x2 "$work/in/p$i.jpg"
done
convert -size 8x8 xc:gray "$work/tiny.jpg"
export QT_QPA_PLATFORM=offscreen

: >"$work/times"
for _ in $(seq "$runs"); do
  for jobs in 1 2; do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f "$jobs %e %U %S" -a -o "$work/times" "$cli" -q -j "$jobs" --size px:800 --quality 85 \
      -o "$work/out" "$work/in"/*.jpg
  done
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -f "start %e %U %S" -a -o "$work/times" "$cli" -q -j 1 -o "$work/out" "$work/tiny.jpg"
done
awk -v n="$count" '
  { wall[$1] = wall[$1] " " $2; cpu[$1] += $3 + $4; runs[$1]++ }
  function sorted(list, out,   k, m, i, j, t) {
    m = split(list, out, " ")
    for (i = 2; i <= m; i++) for (j = i; j > 1 && out[j - 1] + 0 > out[j] + 0; j--) { t = out[j]; out[j] = out[j - 1]; out[j - 1] = t }
    return m
  }
  END {
    for (k in runs) { m = sorted(wall[k], w); best[k] = w[1]; median[k] = w[int((m + 1) / 2)] }
    printf "-j 1: best %.2f s, median %.2f s, %.1f ms CPU a photo\n", best[1], median[1], cpu[1] * 1000 / runs[1] / n
    printf "-j 2: best %.2f s, median %.2f s, %.1f ms CPU a photo\n", best[2], median[2], cpu[2] * 1000 / runs[2] / n
    printf "speed-up: x%.2f (best), x%.2f (medians); CPU a photo %+.1f %%\n", best[1] / best[2], median[1] / median[2],
           (cpu[2] / runs[2] - cpu[1] / runs[1]) * 100 / (cpu[1] / runs[1])
    printf "start-up alone: %.3f s wall, %.3f s CPU\n", median["start"], cpu["start"] / runs["start"]
  }' "$work/times"
