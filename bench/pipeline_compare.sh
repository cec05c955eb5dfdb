#!/usr/bin/env bash
# The thumbnail job end to end: twelve 12-megapixel photo-like JPEGs, each to
# 800 px on the longer side with the Mitchell filter, JPEG quality 65, through
#   dravonel-cli on one worker and on two,
#   ImageMagick's mogrify on one thread,
#   libvips' `vips resize` on one thread (full-size kernel resize, --gap 0),
# and the floor: our decode + resample + encode alone (pipeline_floor_bench).
# Prints wall-clock and CPU (user + system) milliseconds per picture, the
# ratios against the best peer and against the floor, and dravonel-cli's peak
# memory on one picture next to that picture's decoded size.
#
#   bench/pipeline_compare.sh [BUILD_DIR]      (default: build)
#
# BUILD_DIR must be configured with -DDRAVONEL_BENCH=ON; the script builds
# dravonel-cli and pipeline_floor_bench there.  The photos are made once and
# kept in bench/out/pipeline/.  RUNS (default 3) sets how many runs each
# contestant gets; the best is shown.  On a busy machine trust the CPU column.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
runs="${RUNS:-3}"
jobs="${BUILD_JOBS:-2}"

for tool in convert mogrify cjpeg vips python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

cmake --build "$build" -j"$jobs" --target dravonel-cli pipeline_floor_bench >/dev/null
cli="$(find "$build" -maxdepth 3 -type f -name dravonel-cli -perm -u+x | head -1)"
floor="$build/bench/pipeline_floor_bench"
[[ -x "$cli" ]] || { echo "dravonel-cli not found under $build" >&2; exit 1; }
[[ -x "$floor" ]] || { echo "pipeline_floor_bench not found (configure $build with -DDRAVONEL_BENCH=ON)" >&2; exit 1; }

# Photo-like pictures: a smooth random fractal per seed, lightly blurred,
# coded by libjpeg at quality 90 with 4:2:0 chroma like a camera's.
photos="$here/out/pipeline"
mkdir -p "$photos"
for i in $(seq -w 1 12); do
  jpg="$photos/photo$i.jpg"
  [[ -s "$jpg" ]] && continue
  echo "making $jpg" >&2
  convert -seed "$((100 + 10#$i))" -size 4000x3000 plasma:fractal -blur 0x1.5 -depth 8 "$photos/tmp.ppm"
  cjpeg -quality 90 -outfile "$jpg.part" "$photos/tmp.ppm"
  mv "$jpg.part" "$jpg"
  rm -f "$photos/tmp.ppm"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# glibc hands blocks over 32 MB (a 12 MP picture) straight back to the
# kernel when they are freed, so every picture's pages are faulted in and
# zeroed anew.  These settings keep freed memory in the process; the runs
# made with them show what that costs (a diagnosis, not a contestant).
keep_memory="glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=4000000000"

# The floor on the first photo, best of the repetitions.
DRAVONEL_BENCH_JPEG="$photos/photo01.jpg" "$floor" --benchmark_repetitions="$runs" \
  --benchmark_format=json --benchmark_out="$work/floor.json" --benchmark_out_format=json >/dev/null 2>&1
GLIBC_TUNABLES="$keep_memory" DRAVONEL_BENCH_JPEG="$photos/photo01.jpg" "$floor" --benchmark_repetitions="$runs" \
  --benchmark_format=json --benchmark_out="$work/floor_kept.json" --benchmark_out_format=json >/dev/null 2>&1

python3 - "$cli" "$photos" "$work" "$runs" "$keep_memory" <<'EOF'
import glob, json, os, shutil, subprocess, sys, time

cli, photos, work, runs, keep_memory = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
env_kept = dict(os.environ, GLIBC_TUNABLES=keep_memory)
files = sorted(glob.glob(os.path.join(photos, "photo*.jpg")))
n = len(files)
env1 = dict(os.environ, VIPS_CONCURRENCY="1", MAGICK_THREAD_LIMIT="1", OMP_NUM_THREADS="1")

def run(args, env=None):
    """Wall-clock ms, CPU ms (user + system, this process and its children), peak RSS KiB."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(args)}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss

def best(job, prepare=lambda: None):
    """Best wall and best CPU ms per picture over `runs` runs of job()."""
    wall = cpu = float("inf")
    for _ in range(runs):
        prepare()
        w, c = job()
        wall, cpu = min(wall, w / n), min(cpu, c / n)
    return wall, cpu

def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder

def cli_job(threads, env=None, tag=""):
    out = os.path.join(work, f"cli{threads}{tag}")
    def job():
        return run([cli, "-j", str(threads), "--size", "px:800", "--filter", "mitchell", "--quality", "65",
                    "--overwrite", "yes", "-q", "-o", out] + files, env)[:2]
    return best(job, lambda: fresh(out))

# mogrify changes its files in place: fresh copies before each run (not timed).
magick_dir = os.path.join(work, "magick")
def magick_prepare():
    fresh(magick_dir)
    for f in files:
        shutil.copy(f, magick_dir)
def magick_job():
    copies = sorted(glob.glob(os.path.join(magick_dir, "*.jpg")))
    return run(["mogrify", "-limit", "thread", "1", "-filter", "Mitchell", "-resize", "800x800",
                "-quality", "65"] + copies, env1)[:2]

vips_dir = os.path.join(work, "vips")
def vips_job():
    wall = cpu = 0.0
    for f in files:
        w, c, _ = run(["vips", "resize", f, os.path.join(vips_dir, os.path.basename(f)) + "[Q=65]", "0.2",
                       "--kernel", "mitchell", "--gap", "0"], env1)
        wall, cpu = wall + w, cpu + c
    return wall, cpu

results = {}
results["dravonel-cli -j 1"] = cli_job(1)
results["dravonel-cli -j 2"] = cli_job(2)
results["ImageMagick mogrify, 1 thread"] = best(magick_job, magick_prepare)
results["vips resize, 1 thread"] = best(vips_job, lambda: fresh(vips_dir))
kept = {"dravonel-cli -j 1, memory kept": cli_job(1, env_kept, "kept"),
        "dravonel-cli -j 2, memory kept": cli_job(2, env_kept, "kept")}

# Every contestant must have made 800x600 pictures.
for folder in ("cli1", "cli2", "cli1kept", "cli2kept", "magick", "vips"):
    made = sorted(glob.glob(os.path.join(work, folder, "*")))
    sizes = set(subprocess.run(["identify", "-format", "%wx%h\n"] + made, capture_output=True, text=True,
                               check=True).stdout.split())
    if len(made) != n or sizes != {"800x600"}:
        sys.exit(f"{folder}: {len(made)} files, sizes {sizes}")

def load_floor(path):
    floor = {}
    for b in json.load(open(os.path.join(work, path)))["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b["run_name"].replace("BM_", "")
        w, c = floor.get(name, (float("inf"), float("inf")))
        floor[name] = (min(w, b["real_time"]), min(c, b["cpu_time"]))
    return floor
floor, floor_kept = load_floor("floor.json"), load_floor("floor_kept.json")

print(f"{n} pictures 4000x3000 -> 800x600, Mitchell, quality 65; best of {runs}; ms per picture")
print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores at the end\n")
print(f"  {'':34}{'wall':>9}{'CPU':>9}")
print("floor (one picture, in memory, 1 thread):")
for name in ("Decode", "Resample", "Encode"):
    w, c = floor[name]
    print(f"  {name.lower():34}{w:9.1f}{c:9.1f}")
sw = sum(floor[k][0] for k in ("Decode", "Resample", "Encode"))
sc = sum(floor[k][1] for k in ("Decode", "Resample", "Encode"))
print(f"  {'sum of the steps':34}{sw:9.1f}{sc:9.1f}")
fw, fc = floor["DecodeResampleEncode"]
print(f"  {'the three in a row':34}{fw:9.1f}{fc:9.1f}")

peers = {k: v for k, v in results.items() if not k.startswith("dravonel")}
best_peer_wall = min(peers.values(), key=lambda t: t[0])
best_peer_cpu = min(peers.values(), key=lambda t: t[1])
print("\nthe job (whole runs, start-up and file I/O included):")
print(f"  {'':34}{'wall':>9}{'CPU':>9}   {'/best peer wall, CPU':>22}   {'/floor wall, CPU':>18}")
for name, (w, c) in results.items():
    print(f"  {name:34}{w:9.1f}{c:9.1f}   {w / best_peer_wall[0]:10.2f}x{c / best_peer_cpu[1]:10.2f}x"
          f"   {w / fw:8.2f}x{c / fc:8.2f}x")
one, two = results["dravonel-cli -j 1"], results["dravonel-cli -j 2"]
print(f"\n  -j 1 / -j 2 wall: {one[0] / two[0]:.2f}x (2.00x would be perfect scaling;"
      f" CPU per picture {one[1]:.0f} vs {two[1]:.0f} ms)")

print(f"\nfreed memory kept in the process ({keep_memory}):")
kw, kc = floor_kept["DecodeResampleEncode"]
for name in ("Decode", "Resample", "Encode", "DecodeResampleEncode"):
    w, c = floor_kept[name]
    print(f"  floor {name.lower():28}{w:9.1f}{c:9.1f}")
for name, (w, c) in kept.items():
    print(f"  {name:34}{w:9.1f}{c:9.1f}   {w / best_peer_wall[0]:10.2f}x{c / best_peer_cpu[1]:10.2f}x"
          f"   {w / kw:8.2f}x{c / kc:8.2f}x  (against this floor)")
one, two = kept["dravonel-cli -j 1, memory kept"], kept["dravonel-cli -j 2, memory kept"]
print(f"  -j 1 / -j 2 wall: {one[0] / two[0]:.2f}x")

# Peak memory of one worker on one photo, against its decoded size; the
# baseline (the program loaded, doing nothing) is shown so that the
# picture's own share can be read off.
decoded = 4000 * 3000 * 3
peak = min(run([cli, "-j", "1", "--size", "px:800", "--filter", "mitchell", "--quality", "65", "--overwrite",
                "yes", "-q", "-o", fresh(os.path.join(work, "mem")), files[0]])[2] for _ in range(runs))
base = run([cli, "--help"])[2]
print(f"\npeak memory, dravonel-cli -j 1 on one picture: {peak} KiB = {peak * 1024 / 1e6:.1f} MB"
      f" = {peak * 1024 / decoded:.2f}x the decoded size ({decoded / 1e6:.1f} MB);"
      f" --help alone: {base} KiB, so the picture's share is {(peak - base) * 1024 / decoded:.2f}x")
EOF
