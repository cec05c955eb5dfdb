#!/usr/bin/env bash
# Installs what is needed, builds Dravonel and starts the desktop program.
# On a machine without a display it says so and runs a sample thumbnail run of
# dravonel-cli instead (into build/samples-out), then exits with 0.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target dravonel dravonel-cli

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/dravonel "$@"
fi

echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): the desktop program cannot open its window."
echo "Running a sample thumbnail run with dravonel-cli instead."
samples=build/samples
out=build/samples-out
mkdir -p "$samples" "$out"
# Sample pictures made once, deterministically, by ImageMagick.
[ -f "$samples/plasma.jpg" ] || convert -size 1600x1200 -seed 7 plasma:fractal -quality 90 "$samples/plasma.jpg"
[ -f "$samples/gradient.png" ] || convert -size 1200x1600 gradient:navy-gold "$samples/gradient.png"
[ -f "$samples/rose.bmp" ] || convert rose: -resize 400% "$samples/rose.bmp"
[ -f "$samples/logo.gif" ] || convert -size 640x480 xc:white -fill tomato -draw "circle 320,240 320,60" "$samples/logo.gif"

./build/dravonel-cli --overwrite yes --size px:800 --filter mitchell --format jpg -o "$out" "$samples"/*
echo "Thumbnails written to $out:"
ls -l "$out"
