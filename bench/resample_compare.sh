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
import json, os, resource, subprocess, sys, time

work, tool, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3])

def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (usage.ru_utime + usage.ru_stime) * 1000

def best_of(args):
    """Best wall-clock and best CPU milliseconds of `repeats` runs."""
    wall = cpu = None
    for _ in range(repeats):
        cpu0, start = children_cpu(), time.perf_counter()
        subprocess.run(args, check=True)
        w, c = (time.perf_counter() - start) * 1000, children_cpu() - cpu0
        wall = w if wall is None else min(wall, w)
        cpu = c if cpu is None else min(cpu, c)
    return wall, cpu

# Best of the repetitions, wall-clock and CPU time of the calling thread
# (with 2 threads that thread does its half, so the CPU ratio estimates the
# speed-up on a machine with 2 idle cores).
ours = {}
for b in json.load(open(os.path.join(work, "ours.json")))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b["run_name"].replace("/real_time", "")
    wall, cpu = ours.get(name, (b["real_time"], b["cpu_time"]))
    ours[name] = (min(wall, b["real_time"]), min(cpu, b["cpu_time"]))

out = os.path.join(work, "out.ppm")
cases = [
    ("Mitchell", "4000x3000_to_800x600", "big.ppm", "Mitchell", "800x600!"),
    ("Lanczos3", "1600x1200_to_3200x2400", "mid.ppm", "Lanczos", "3200x2400!"),
]
print(f"best of {repeats}, milliseconds: wall-clock / CPU (load average now {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores)")

def line(label, t, note=""):
    print(f"  {label:<30}{t[0]:9.1f} /{t[1]:8.1f}   {note}")

def ratio(a, b):
    return f"{a[0] / b[0]:6.2f}x / {a[1] / b[1]:6.2f}x"

for kernel, size, picture, im_filter, geometry in cases:
    src = os.path.join(work, picture)
    im_total = best_of([tool, "-limit", "thread", "1", src, "-filter", im_filter, "-resize", geometry, out])
    im_io = best_of([tool, "-limit", "thread", "1", src, "-sample", geometry, out])
    im_resize = (max(im_total[0] - im_io[0], 0.001), max(im_total[1] - im_io[1], 0.001))
    plain = ours[f"Plain/{kernel}_{size}"]
    scalar = ours[f"Optimised/{kernel}_{size}_scalar_1thread"]
    one = ours[f"Optimised/{kernel}_{size}_1thread"]
    two = ours[f"Optimised/{kernel}_{size}_2threads"]
    print(f"\n{kernel} {size.replace('_to_', ' -> ')}")
    line("plain loop", plain)
    line("ours, scalar code, 1 thread", scalar)
    line("ours, 1 thread", one, f"plain loop / ours: {ratio(plain, one)}")
    line("ours, 2 threads", two, f"1 thread / 2 threads: {ratio(one, two)}")
    line("ImageMagick, 1 thread", im_total, f"ImageMagick / ours: {ratio(im_total, one)} (its PPM in and out included)")
    line("ImageMagick -sample, 1 thread", im_io, "the same reading and writing, next to no pixel work")
    line("ImageMagick filter alone", im_resize, f"ImageMagick / ours: {ratio(im_resize, one)}")
print()
line("Sharpen 4000x3000, 1 thread", ours["SharpenBench/4000x3000_1thread"])
line("Sharpen 4000x3000, 2 threads", ours["SharpenBench/4000x3000_2threads"])
EOF
