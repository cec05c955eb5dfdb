#!/usr/bin/env bash
# Times our resampler and ImageMagick's resize on the same pictures in one run
# and prints the ratios.
#
#   bench/resample_compare.sh [path/to/resample_bench]
#
# Build the bench first: cmake -S . -B build -DDRAVONEL_BENCH=ON && cmake --build build --target resample_bench
# ImageMagick runs on one thread, reading and writing PPM; its time includes
# start-up and that I/O, so the time of a point-sampled resize to the same
# size (same reading and writing, next to no pixel work) is printed too and
# taken off for the "resize alone" ratio.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:-$here/../build/bench/resample_bench}"
repeats="${REPEATS:-5}"
if [[ ! -x "$bench" ]]; then
  echo "resample_bench not found at $bench" >&2
  exit 1
fi
# Debian's own binary, so that nothing else on PATH adds to its time.
convert_tool="${CONVERT:-}"
if [[ -z "$convert_tool" ]]; then
  if [[ -x /usr/bin/convert ]]; then convert_tool=/usr/bin/convert; else convert_tool=convert; fi
fi
command -v "$convert_tool" >/dev/null || { echo "ImageMagick's convert is missing" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bench" --write-picture "$work/big.ppm" 4000 3000
"$bench" --write-picture "$work/mid.ppm" 1600 1200

"$bench" --benchmark_repetitions="$repeats" --benchmark_min_time=0.3 --benchmark_format=json \
  --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null

python3 - "$work" "$convert_tool" "$repeats" <<'EOF'
import json, subprocess, sys, time, os

work, tool, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3])

def best_of(args):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(args, check=True)
        elapsed = (time.perf_counter() - start) * 1000
        best = elapsed if best is None else min(best, elapsed)
    return best

ours = {}
for b in json.load(open(os.path.join(work, "ours.json")))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b["run_name"].replace("/real_time", "")
    ms = b["real_time"]
    ours[name] = min(ours.get(name, ms), ms)

out = os.path.join(work, "out.ppm")
cases = [
    ("Mitchell", "4000x3000_to_800x600", "big.ppm", "Mitchell", "800x600!"),
    ("Lanczos3", "1600x1200_to_3200x2400", "mid.ppm", "Lanczos", "3200x2400!"),
]
print(f"best of {repeats}, wall-clock milliseconds (load average now {os.getloadavg()[0]:.1f})")
for kernel, size, picture, im_filter, geometry in cases:
    src = os.path.join(work, picture)
    im_total = best_of([tool, "-limit", "thread", "1", src, "-filter", im_filter, "-resize", geometry, out])
    im_io = best_of([tool, "-limit", "thread", "1", src, "-sample", geometry, out])
    plain = ours[f"Plain/{kernel}_{size}"]
    scalar = ours[f"Optimised/{kernel}_{size}_scalar_1thread"]
    one = ours[f"Optimised/{kernel}_{size}_1thread"]
    two = ours[f"Optimised/{kernel}_{size}_2threads"]
    im_resize = max(im_total - im_io, 0.001)
    print(f"\n{kernel} {size.replace('_to_', ' -> ')}")
    print(f"  plain loop                   {plain:9.1f}")
    print(f"  ours, scalar code, 1 thread  {scalar:9.1f}")
    print(f"  ours, 1 thread               {one:9.1f}   {plain / one:5.1f}x the plain loop")
    print(f"  ours, 2 threads              {two:9.1f}   {one / two:5.2f}x one thread")
    print(f"  ImageMagick, 1 thread        {im_total:9.1f}   {im_total / one:5.1f}x ours on 1 thread (PPM in and out included)")
    print(f"  ImageMagick -sample, 1 thread{im_io:9.1f}   filtered resize alone {im_resize:.1f}: {im_resize / one:5.1f}x ours on 1 thread")
sharpen1 = ours["SharpenBench/4000x3000_1thread"]
sharpen2 = ours["SharpenBench/4000x3000_2threads"]
print(f"\nSharpen 4000x3000: 1 thread {sharpen1:.1f}, 2 threads {sharpen2:.1f}")
EOF
