#!/usr/bin/env bash
# What the photo switches cost on the thumbnail job: twelve 12-megapixel
# photo-like JPEGs, each to 800 px with the Mitchell filter at quality 65, run
# by dravonel-cli on one worker
#   - with every photo switch off (--auto-orient off --colour off): the
#     original's behaviour,
#   - with the defaults (upright and sRGB on),
#   - with the defaults and --keep-metadata,
# once on plain files and once on camera-like files (EXIF tags, an sRGB ICC
# profile, orientation 1).  Prints CPU (user + system) ms per picture, best
# of RUNS (default 7), and the overhead against the switches off.
#
#   bench/photo_switches_compare.sh [BUILD_DIR]      (default: build)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
runs="${RUNS:-7}"
for tool in convert cjpeg exiftool python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
cmake --build "$build" -j2 --target dravonel-cli >/dev/null
cli="$(find "$build" -maxdepth 3 -type f -name dravonel-cli -perm -u+x | head -1)"

photos="$here/out/photo-switches"
mkdir -p "$photos/plain" "$photos/camera"
srgb=/usr/share/color/icc/colord/sRGB.icc
for i in $(seq -w 1 12); do
  jpg="$photos/plain/photo$i.jpg"
  if [[ ! -s "$jpg" ]]; then
    echo "making $jpg" >&2
    convert -seed "$((100 + 10#$i))" -size 4000x3000 plasma:fractal -blur 0x1.5 -depth 8 "$photos/tmp.ppm"
    cjpeg -quality 90 -outfile "$jpg.part" "$photos/tmp.ppm"
    mv "$jpg.part" "$jpg"
    rm -f "$photos/tmp.ppm"
  fi
  cam="$photos/camera/photo$i.jpg"
  if [[ ! -s "$cam" ]]; then
    cp "$jpg" "$cam.part.jpg"
    profile=()
    [[ -f "$srgb" ]] && profile=("-ICC_Profile<=$srgb")
    exiftool -q -q -overwrite_original -Make=Benchmaker -Model="B 12" -LensModel="35mm" \
      -DateTimeOriginal="2026:01:02 03:04:05" -Orientation#=1 -GPSLatitude=48.1 -GPSLatitudeRef=N \
      "${profile[@]}" "$cam.part.jpg"
    mv "$cam.part.jpg" "$cam"
  fi
done

python3 - "$cli" "$photos" "$runs" <<'PY'
import glob, os, shutil, subprocess, sys, tempfile

cli, photos, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
work = tempfile.mkdtemp()

def cpu_ms(args):
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(args)}")
    return (usage.ru_utime + usage.ru_stime) * 1000

variants = [("switches off", ["--auto-orient", "off", "--colour", "off"]),
            ("defaults (upright, sRGB)", []),
            ("defaults + --keep-metadata", ["--keep-metadata"])]
for kind in ("plain", "camera"):
    files = sorted(glob.glob(os.path.join(photos, kind, "*.jpg")))
    # Rounds over every variant in turn, so that a busy spell of the machine
    # hits them alike; the best of the rounds counts.
    best = {name: float("inf") for name, _ in variants}
    out = os.path.join(work, "out")
    for _ in range(runs):
        for name, extra in variants:
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            ms = cpu_ms([cli, "-j", "1", "--size", "px:800", "--filter", "mitchell", "--quality", "65",
                         "--overwrite", "yes", "-q", "-o", out] + extra + files) / len(files)
            best[name] = min(best[name], ms)
    print(f"== {kind} photos ({len(files)})")
    base = best[variants[0][0]]
    for name, _ in variants:
        print(f"  {name:30s} {best[name]:8.1f} ms CPU per picture  {100 * (best[name] / base - 1):+6.1f} %")
shutil.rmtree(work)
PY
